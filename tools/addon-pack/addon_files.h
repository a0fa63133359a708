// The files of an add-on folder as package entries: which files, under which EntryName,
// in which order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/addon-pack/name_encoding.h"

namespace addon::pack {

struct AddonFile {
  std::string EntryName;  // path below the add-on folder, '\' between levels, in the code page
  std::filesystem::path source;
};

// Every regular file below `dir` (a link to a file counts as that file), named through
// `encoding`, sorted by the bytes of EntryName so equal folders give equal packages. Throws std::runtime_error
// naming the file when a name would be refused by the installer or cannot be carried
// (a '\' inside a file name, a name `encoding` refuses, two names Windows takes for one, a link to a folder, a special
// file), and when `dir` holds no file.
std::vector<AddonFile> CollectAddonFiles(const std::filesystem::path& dir,
                                         const NameEncoding& encoding);

}  // namespace addon::pack
