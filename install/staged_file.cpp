// Temporary-file staging of one entry, and the sweep of earlier runs' temporary files.
#include "install/staged_file.h"

#include "install/folder_path.h"
#include "package/windows_path.h"
#include "win32/code_page.h"
#include "win32/error.h"

namespace addon {
namespace {

// Temporary names are tried in turn until one is free; a name already taken (by an
// existing file or another installer) is skipped, never opened.
win32::File CreateTemporaryBeside(const std::u16string& target, std::u16string& temp_path) {
  const std::u16string folder = ExtendedFolderPath(ParentPart(target));
  for (unsigned attempt = 0;; ++attempt) {
    temp_path = folder + TemporaryName(attempt);
    try {
      return win32::File::CreateNew(temp_path);
    } catch (const win32::SystemError& e) {
      constexpr std::uint32_t kFileExists = 80, kAlreadyExists = 183;
      if ((e.code() != kFileExists && e.code() != kAlreadyExists) || attempt >= 999)
        throw win32::SystemError("Cannot create file \"" + win32::ToUtf8(target) + "\".", e.code());
    }
  }
}

}  // namespace

StagedFile::StagedFile(std::u16string target)
    : target_(std::move(target)), file_(CreateTemporaryBeside(target_, temp_path_)) {}

StagedFile::~StagedFile() {
  if (committed_) return;
  try {
    file_.Close();  // before removing; a failed close changes nothing here
  } catch (...) {
  }
  win32::RemoveFile(temp_path_);
}

void StagedFile::Write(std::span<const std::uint8_t> bytes) {
  file_.WriteAll(bytes.data(), bytes.size());
  written_ += static_cast<std::int64_t>(bytes.size());
}

std::int64_t StagedFile::Commit() {
  file_.Close();
  win32::ReplaceFile(temp_path_, target_);
  committed_ = true;
  return written_;
}

void LeftoverSweep::Before(std::u16string_view folder_path) {
  const std::u16string folder = ExtendedFolderPath(folder_path);
  if (!swept_.insert(folder).second) return;
  for (const std::u16string& name : win32::FilesIn(folder, kTemporaryNamePattern))
    if (IsTemporaryName(name)) win32::RemoveFile(folder + name);
}

}  // namespace addon
