// Folder-path creation on top of the Windows layer.
#include "extraction/folder_path.h"

#include "extraction/windows_path.h"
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
  std::u16string folder(path);
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (folder.size() < 3 || win32::IsFolder(folder)) return true;
  const std::u16string_view parent = ParentPart(folder);
  if (parent == folder) return true;
  return CreateFolderPath(parent) && CreateOneFolder(folder);
}

void KnownFolders::Make(std::u16string_view folder) {
  std::u16string key(folder);
  if (!key.empty() && key.back() == u'\\') key.pop_back();
  if (known_.contains(key)) return;
  // A folder that could not be made is asked again: the file in it then fails with the reason.
  if (CreateFolderPath(key)) known_.insert(std::move(key));
}

std::u16string ExtendedFolderPath(std::u16string_view folder) {
  std::u16string full = ExtendedLengthForm(win32::FullPathName(std::u16string(folder)));
  if (full.back() != u'\\') full += u'\\';
  return full;
}

}  // namespace addon
