// Folder-path creation on top of the Windows layer.
#include "extraction/folder_path.h"

#include <stdexcept>

#include "extraction/windows_path.h"
#include "text/text.h"
#include "win32/error.h"
#include "win32/file.h"

namespace addon {
namespace {

bool CreateOneFolder(const std::u16string& folder) {
  try {
    return win32::CreateFolder(ExtendedLengthForm(win32::FullPathName(folder)));
  } catch (const win32::SystemError&) {
    return false;
  }
}

}  // namespace

bool CreateFolderPath(std::u16string_view path) {
  const std::u16string folder = WithoutTrailingBackslash(path);
  if (folder.size() < 3 || win32::IsFolder(folder)) return true;
  const std::u16string_view parent = ParentPart(folder);
  if (parent == folder) return true;
  return CreateFolderPath(parent) && CreateOneFolder(folder);
}

KnownFolders::KnownFolders(std::u16string root) : root_(WithoutTrailingBackslash(root)) {}

void KnownFolders::Make(std::u16string_view folder) {
  std::u16string key = WithoutTrailingBackslash(folder);
  if (known_.contains(key)) return;
  RefuseLinks(key);
  // A folder that could not be made is asked again: the file in it then fails with the reason.
  if (CreateFolderPath(key)) known_.insert(std::move(key));
}

// Each level from `folder` up to the root's own, stopping at a level that passed before.
void KnownFolders::RefuseLinks(const std::u16string& folder) const {
  for (std::u16string level = folder; level.size() > root_.size() && !known_.contains(level);
       level = WithoutTrailingBackslash(ParentPart(level))) {
    if (win32::IsLink(level))
      throw std::runtime_error("Folder " + QuotedUtf8(level) +
                               " is a link (a symbolic link, junction or mount point): nothing is written through it");
  }
}

std::u16string ExtendedFolderPath(std::u16string_view folder) {
  std::u16string full = ExtendedLengthForm(win32::FullPathName(std::u16string(folder)));
  if (full.back() != u'\\') full += u'\\';
  return full;
}

}  // namespace addon
