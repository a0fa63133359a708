// An entry's file written under a temporary name and moved over its target only when
// complete, so a failed entry never leaves a partial file nor damages an existing one; and
// the removal of the temporary files an interrupted run left behind.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "win32/file.h"

namespace addon {

class StagedFile {
 public:
  // Creates a new temporary file, held exclusively, in the target's folder. The temporary
  // file is reached by its extended-length path, so every target that fits MAX_PATH can be
  // staged, however long its folder and the temporary name.
  explicit StagedFile(std::u16string target);
  // Removes the temporary file unless Commit() succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);

  // Closes the temporary file and moves it over the target, replacing an existing file.
  // Returns the number of bytes written.
  std::int64_t Commit();

 private:
  std::u16string target_;
  std::u16string temp_path_;
  win32::File file_;
  std::int64_t written_ = 0;
  bool committed_ = false;
};

// A run killed while it staged an entry leaves its temporary file. Before a run writes
// into a folder, this removes the files there named as temporary files are
// (IsTemporaryName), once per folder and run; a file still open elsewhere stays.
class LeftoverSweep {
 public:
  void Before(std::u16string_view folder);

 private:
  std::set<std::u16string> swept_;
};

}  // namespace addon
