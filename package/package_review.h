// What `addon-pack verify` holds a package to, and `list` and `extract` judge it by: its
// layout under verify's rules, every entry inflated (CheckPackage), and what the installer
// will do with its Folder and names, sorted in two. Errors: the installer refuses the
// package or fails part way (a name that leaves the add-on folder or is no Windows file
// name, a '/' where it makes folders only at '\', a file and a folder of one name).
// Warnings: it installs, but not as the author meant (two names Windows takes for one
// file: the later replaces the earlier). Names are judged by the model of Windows'
// trimming the installer's own checks use (LevelAsFormed).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/name_decoding.h"
#include "package/package_reader.h"

namespace addon {

// What a finding is about, for a caller that sorts findings without reading their words.
enum class FindingKind {
  kFile,           // the file around the package (`verify`'s own: its PE header, its certificate table)
  kLayout,         // the package's layout: the first problem CheckPackage found
  kName,           // a Folder or EntryName no Windows file name, or one Windows makes under another
  kPathLength,     // a name's path over MAX_PATH below any Documents folder
  kFileAndFolder,  // a file of the name another entry needs a folder of
  kOneFile,        // two names Windows takes for one file
  kInstallsAs,     // a name Windows trims before it makes the file or folder
};

struct Finding {
  bool error = false;
  std::optional<std::size_t> entry;  // its index in the list; none for the Folder or the layout
  std::string what;                  // names the entry or the Folder
  FindingKind kind = FindingKind::kName;
};

std::vector<Finding> ReviewNames(const std::string& folder, const std::vector<std::string>& names,
                                 const NameDecoding& decoding);

// `path` ('\' between levels) as Windows takes it when the installer makes and opens it:
// "." levels dropped, each folder level as Windows makes it, and the last level as
// LevelAsFormed leaves the end of a path when `last_is_file`. Nullopt for a folder level
// Windows would make under another name than the one it is reached by (ReachedAsMade),
// which the installer refuses. Levels of dots and blanks alone (other than ".") are left
// for the name rules to judge.
std::optional<std::string> AsWindowsTakesIt(const std::string& path, bool last_is_file);

bool HasErrors(const std::vector<Finding>& findings);

// The first error about entry `index`, if any: why the installer will not write it.
std::optional<std::string> RefusalOf(const std::vector<Finding>& findings, std::size_t index);

// A layout problem as `list` and `verify` word it: a file without a package at its end is
// simply not an add-on installer; any other names its offset.
std::string LayoutProblemText(const VerifyProblem& problem);

struct PackageReview {
  PackageCheck check;           // the layout, as far as it can be read
  std::vector<Finding> names;   // of the Folder and the names read; none without a trailer

  // `verify`'s verdict on the package: its first layout problem as the one error, after
  // which nothing can be judged, or else the findings of its names.
  std::vector<Finding> Verdict() const;
};

// Reads `package` (the bytes up to the package's end) and reviews what it read.
PackageReview ReviewPackage(const ByteSource& package, const NameDecoding& decoding);

}  // namespace addon
