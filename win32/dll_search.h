// Where Windows looks for the DLLs this program and the libraries it loads import. Users
// start installers from their Downloads folder, where any web page can drop a file named
// like a DLL; Windows searches the program's own folder (and the current one) for every
// DLL that is not a KnownDLL, so both are taken out of the search.
#pragma once

#include <string>

namespace win32 {

// Restricts the process's default DLL search to System32 and the folders a DependencyFolder
// adds: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS),
// looked up in kernel32 because Windows Vista and 7 have it only with an update. Where it
// is missing, SetDllDirectoryA(""), which at least takes the current folder out. Called
// first thing in the program entry, before anything that may load a library.
void RestrictDllSearch();

// While it lives, the folder of the library at `library_path` (its folder is everything
// before the last '\') is searched for the DLLs that library imports (AddDllDirectory;
// RemoveDllDirectory in the destructor). Declared before the Library it serves, so the
// library is released first. Does nothing where AddDllDirectory is missing or the folder
// is not an absolute path.
class DependencyFolder {
 public:
  explicit DependencyFolder(const std::u16string& library_path);
  ~DependencyFolder();
  DependencyFolder(const DependencyFolder&) = delete;
  DependencyFolder& operator=(const DependencyFolder&) = delete;

 private:
  void* cookie_;  // DLL_DIRECTORY_COOKIE; null when nothing was added
};

}  // namespace win32
