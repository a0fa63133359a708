// Folder-path creation on top of the Windows layer.
#include "install/folder_path.h"

#include "win32/file.h"

namespace addon {

std::string ParentPart(const std::string& path) {
  const auto last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

bool CreateFolderPath(const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.size() < 3 || win32::IsFolder(folder)) return true;
  const std::string parent = ParentPart(folder);
  if (parent == folder) return true;
  // For "C:\a\b" the calls pass "C:\a\" and then "C:\", which shrinks to "C:" and counts as done;
  // the folders are made as the calls return, so a parent always precedes its child.
  return CreateFolderPath(parent) && win32::CreateFolder(folder);
}

}  // namespace addon
