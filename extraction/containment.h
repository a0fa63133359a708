// The check that keeps every folder and file the extraction makes inside the add-on root
// folder, as pure code over a path resolver: Windows' own (GetFullPathNameW) in the
// installer, a table in the tests.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace addon {

// Windows normalises paths on its own (trailing dots and spaces, device names such as CON),
// so a name that passes the textual rule may still resolve elsewhere. Every folder and file
// the extraction makes must resolve below the add-on root folder, within the length that
// Windows' ordinary calls and the host take.
class Containment {
 public:
  // A path's full path, formed as Windows' ordinary calls form it; it may throw for a path
  // Windows takes none of.
  using FullPath = std::function<std::u16string(const std::u16string&)>;

  // `root` is the add-on root folder.
  Containment(const std::u16string& root, FullPath full_path);

  enum class Last { Folder, File };

  // Checks `path` and each of its folders below `base` (a folder already checked); `last`
  // says what `path` itself is. Throws std::runtime_error naming the path (in UTF-8) when
  // one resolves outside the root, beyond MAX_PATH, or is a folder Windows would make under
  // another name than the one its files are reached by. A folder that passed is not checked
  // again: a package with many files in one folder costs one resolution per file.
  void Check(const std::u16string& base, const std::u16string& path, Last last);

 private:
  void CheckOne(const std::u16string& path) const;
  void CheckReachedAsMade(const std::u16string& folder) const;

  FullPath full_path_;
  std::set<std::u16string> passed_;  // folders checked in full
  std::u16string root_;  // full, ending in '\'
};

}  // namespace addon
