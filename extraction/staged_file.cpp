// Writing one entry's file under a deletion mark that is cleared only once it is complete.
#include "extraction/staged_file.h"

#include "extraction/folder_path.h"
#include "extraction/windows_path.h"
#include "text/text.h"
#include "win32/error.h"

namespace addon {
namespace {

constexpr std::uint32_t kFileExists = 80, kAlreadyExists = 183;

bool IsTaken(const win32::SystemError& e) { return e.code() == kFileExists || e.code() == kAlreadyExists; }

// Temporary names are tried in turn until one is free; a name already taken (by a user's
// file, an add-on's, or another installer's temporary file) is skipped, never opened.
win32::File CreateTemporaryBeside(const std::u16string& target) {
  const std::u16string folder = ExtendedFolderPath(ParentPart(target));
  for (unsigned attempt = 0;; ++attempt) {
    try {
      return win32::File::CreateNewDeletedOnClose(folder + TemporaryName(attempt));
    } catch (const win32::SystemError& e) {
      if (!IsTaken(e) || attempt >= 999)
        throw win32::SystemError("Cannot create file " + QuotedUtf8(target) + ".", e.code());
    }
  }
}

// A new target is written under its own name: nothing needs replacing, so the rename and
// its extra calls are saved. A folder in the target's place can never be replaced by a
// file: the entry fails before anything is written for it.
win32::File CreateFor(const std::u16string& target, bool& replaces) {
  try {
    return win32::File::CreateNewDeletedOnClose(target);
  } catch (const win32::SystemError& e) {
    if (!IsTaken(e) || win32::IsFolder(target)) throw;
  }
  replaces = true;
  return CreateTemporaryBeside(target);
}

// Why a target could not be replaced, in the user's terms: the usual cause of a refused
// rename over a file that is no folder and not read-only is a program holding it open
// (the host, with the add-on loaded).
std::string ReplaceFailure(const std::u16string& target, std::uint32_t code) {
  constexpr std::uint32_t kAccessDenied = 5, kSharingViolation = 32, kLockViolation = 33;
  const bool held = (code == kAccessDenied || code == kSharingViolation || code == kLockViolation) &&
                    !win32::IsReadOnly(target) && !win32::IsFolder(target);
  return "Cannot replace file " + QuotedUtf8(target) +
         (held ? ": it is in use by another program." : ".");
}

}  // namespace

StagedFile::StagedFile(std::u16string target) : target_(std::move(target)), file_(CreateFor(target_, replaces_)) {}

void StagedFile::Write(std::span<const std::uint8_t> bytes) {
  file_.WriteAll(bytes.data(), bytes.size());
  written_ += static_cast<std::int64_t>(bytes.size());
}

std::int64_t StagedFile::Commit() {
  if (replaces_) {
    try {
      file_.MoveOverAndKeep(ExtendedLengthForm(win32::FullPathName(target_)));
    } catch (const win32::SystemError& e) {
      throw win32::SystemError(ReplaceFailure(target_, e.code()), e.code());
    }
  } else {
    file_.KeepOnClose();
  }
  file_.Close();
  return written_;
}

}  // namespace addon
