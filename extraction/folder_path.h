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

// The folders an extraction writes into below the add-on root folder, so that whether a
// folder exists is asked once per run, not once per file. A folder found there may be a link
// (a symbolic link, a junction or a mount point) that leads anywhere, made by the user or
// another program: nothing is written through one.
class KnownFolders {
 public:
  // `root` is the add-on root folder, itself trusted as it stands (the user may have moved it).
  explicit KnownFolders(std::u16string root);

  // The first time: checks that no level of `folder` below the root is a link, then
  // CreateFolderPath(folder). Nothing for a folder made or found before. Throws
  // std::runtime_error naming the link.
  void Make(std::u16string_view folder);

 private:
  void RefuseLinks(const std::u16string& folder) const;

  std::u16string root_;             // without a trailing '\'
  std::set<std::u16string> known_;  // without a trailing '\'
};

// Where a file in `folder` is made, as an extended-length path ending in '\': its full
// path, formed as the ordinary calls form it. Raises win32::SystemError when there is none.
std::u16string ExtendedFolderPath(std::u16string_view folder);

}  // namespace addon
