// An entry's file, written so that a failed or killed run never leaves a partial file nor
// damages an existing one: the file is marked for deletion through its handle while it is
// written, so the system removes it whenever the run ends before Commit().
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "win32/file.h"

namespace addon {

class StagedFile {
 public:
  // A target that does not exist yet is created under its own name; an existing one keeps
  // its content until Commit(), and the new content goes to a temporary file beside it,
  // reached by its extended-length path (so every target that fits MAX_PATH can be
  // staged, however long its folder and the temporary name). Either file is held
  // exclusively and vanishes when its handle closes, also when the process is killed,
  // until Commit(). Throws win32::SystemError naming the target.
  explicit StagedFile(std::u16string target);
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);

  // Keeps the file and, when it was written beside the target, moves it over the target.
  // Returns the number of bytes written. When the target cannot be replaced (a program holds
  // it open, say), throws win32::SystemError naming the target, and the new content vanishes
  // with its handle as if Commit() had not been called.
  std::int64_t Commit();

 private:
  std::u16string target_;
  bool replaces_ = false;  // the target existed when the file was created: it is written beside it
  win32::File file_;
  std::int64_t written_ = 0;
};

}  // namespace addon
