// An entry's file written under a temporary name and moved over its target only when
// complete, so a failed entry never leaves a partial file nor damages an existing one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "win32/file.h"

namespace addon {

class StagedFile {
 public:
  // Creates a new temporary file, held exclusively, in the target's folder.
  explicit StagedFile(std::string target);
  // Removes the temporary file unless Commit() succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);

  // Closes the temporary file and moves it over the target, replacing an existing file.
  // Returns the number of bytes written.
  std::int64_t Commit();

 private:
  std::string target_;
  std::string temp_path_;
  win32::File file_;
  std::int64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace addon
