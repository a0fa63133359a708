// Making a folder path with every missing level, outermost first. Shared by the
// add-on root folder and the extraction's target and entry folders.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace addon {

// Creates `path` and every missing folder above it. A trailing '\' is dropped first;
// a path shorter than three characters (a drive root) or an existing folder counts as
// done; levels are split at '\' only. Each level is made as the ordinary call would make
// it (by its full path, which GetFullPathNameW forms the same way), but through its
// extended-length form, so a folder longer than CreateDirectory's ordinary limit (MAX_PATH
// less room for a file name) is made too. Returns whether the folder now exists; raises
// nothing. The first level that cannot be made ends the work.
bool CreateFolderPath(std::u16string_view path);

// The folders an extraction has made or found, so that whether a folder exists is asked
// once per run, not once per file.
class KnownFolders {
 public:
  // CreateFolderPath(folder) the first time; nothing for a folder made or found before.
  void Make(std::u16string_view folder);

 private:
  std::set<std::u16string> known_;  // without a trailing '\'
};

// Where a file in `folder` is made, as an extended-length path ending in '\': its full
// path, formed as the ordinary calls form it. Raises win32::SystemError when there is none.
std::u16string ExtendedFolderPath(std::u16string_view folder);

}  // namespace addon
