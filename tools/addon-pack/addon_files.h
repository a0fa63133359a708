// The files of an add-on folder as package entries: which files, under which EntryName,
// in which order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/stop_request.h"

namespace addon::pack {

struct AddonFile {
  std::string EntryName;  // path below the add-on folder, '\' between levels, in the code page
  std::filesystem::path source;
  std::uint64_t size = 0;
  std::filesystem::file_time_type modified;  // when the checks looked, to see it change
};

// A file or folder an exclude pattern left out.
struct Dropped {
  std::size_t pattern;  // its index in the ExcludeRules
  std::filesystem::path path;
  std::size_t files;    // the files it held (1 for a file)
};

struct AddonFiles {
  std::vector<AddonFile> files;
  std::size_t skipped = 0;  // files left out by the exclude rules (a left-out folder's included)
  std::vector<Dropped> dropped;
  // Folders below the add-on folder that end up without a file in the package: the
  // format has no entry for a folder, so they are not made on install.
  std::vector<std::filesystem::path> empty_folders;
};

// Every regular file below `dir` (a link to a file counts as that file) that `excludes`
// leaves in, named through `encoding`, sorted by the bytes of EntryName so equal folders
// give equal packages. Every problem is added to `problems`, one line each, naming the
// file or folder: a name the installer would refuse or that cannot be carried (a '\'
// inside a file name, a name `encoding` refuses, two names Windows takes for one), a link
// to a folder, a special file, a folder or link that cannot be read (with the system's
// reason), a file that cannot be opened for reading (each one: every file is opened), and
// a `dir` that holds no file. Excludes are applied before anything about a path is looked
// up, so a dangling link they leave out is no problem.
// Every name beyond ASCII is noted in `hint`, and every name refused for its characters.
// Throws Interrupted once `stop` is requested, looking at it at each file and folder.
AddonFiles CollectAddonFiles(const std::filesystem::path& dir, const ExcludeRules& excludes,
                             const NameEncoding& encoding, std::vector<std::string>& problems,
                             CodePageHint& hint, const StopRequest& stop);

}  // namespace addon::pack
