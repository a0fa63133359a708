// What every test with a hostile package checks, and the path texts Windows treats
// specially. Whatever the package holds, a run must end in one of the installer's own
// messages with exit code 0, write nothing outside the add-on root folder and leave no
// temporary file behind.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

// Where the installed files land, relative to the add-on root folder with '/' between
// levels; or, when the run fails with nothing made for the text, the failure's own text
// (as FailedFor takes it), in which "<field>" stands for the field's name in the text
// ("Folder" or "Entry name") and "<dir>" for the Windows path of the folder the text is
// taken in (the add-on root folder for `Folder`, its folder "free" for an `EntryName`).
struct Landing {
  std::optional<std::string> lands;
  std::string refused_for;  // when nothing lands
};
Landing LandsAt(std::string where);
Landing RefusedFor(std::string reason);

// A path text that Windows reads in its own way: device names, trailing dots and blanks,
// "..", prefixes, drives, alternate data streams, lengths over MAX_PATH. Each is either
// refused before anything is made for it, or lands where Windows' own normalisation puts
// it, inside the add-on root folder.
struct PathPitfall {
  PathPitfall(const char* label, std::string path, Landing both)
      : PathPitfall(label, std::move(path), both, both) {}
  PathPitfall(const char* label, std::string path, Landing as_folder, Landing as_entry)
      : label(label), path(std::move(path)), as_folder(std::move(as_folder)), as_entry(std::move(as_entry)) {}

  const char* label;
  std::string path;
  Landing as_folder;  // as `Folder`: the folder the entries land in
  Landing as_entry;   // as `EntryName` below `Folder` "free": the file
};
const std::vector<PathPitfall>& PathPitfalls();

// `reason` with "<field>" and "<dir>" replaced (see Landing).
std::string ReasonIn(const std::string& reason, const std::string& field, const std::string& dir);

// A snapshot of everything a run must leave alone: the scenario folder less the add-on
// root folder and its parents (Scenario::OutsideBesidesRootParents, which also holds the
// tops of drives Z: and C:), the installer's own folder, and the prefix's users tree less
// the contents of its Temp folders and the add-on root folder's parents in its Documents.
std::map<std::string, std::string> OutsideTheRoot(const Scenario& s);

// Every file below `folder` named like an entry's temporary file ("~addon-install.*.part").
std::vector<std::string> TemporaryFilesUnder(const std::filesystem::path& folder);

// "a/b/" and "a/" for "a/b/c": the folders a relative path passes through, as Scenario::Tree
// names them.
std::vector<std::string> FoldersOf(const std::string& relative);

}  // namespace e2e
