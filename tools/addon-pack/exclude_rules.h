// Which files below an add-on folder are left out of the package: glob patterns on the
// path below the folder ('/' between levels).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack/platform.h"

namespace addon::pack {

// The project file create reads (project_file.h), in the add-on folder itself: the
// packer's, not the add-on's, so left out even with --no-default-excludes.
extern const std::string kProjectFileExclude;

// Left out unless --no-default-excludes: version-control folders, the desktop's own files,
// editor backups, and kProjectFileExclude. They are matched ignoring case in both builds: the desktop writes them
// in either case.
extern const std::vector<std::string> kDefaultExcludes;

struct ExcludePattern {
  std::string text;  // as given, for messages
  bool ignore_case = false;
};

// A pattern's '*' matches any run of characters but '/', '?' any one character but '/',
// and a level "**" any number of levels (none included). A pattern ending in '/' matches
// folders only (and so everything below them). A pattern without another '/' matches a
// file or folder name at any depth; one with a '/' matches the whole path below the
// add-on folder. In the Windows build a '\' in a pattern is a separator like '/'.
class ExcludeRules {
 public:
  ExcludeRules() = default;
  // `patterns` matched by case as the system matches file names.
  explicit ExcludeRules(const std::vector<std::string>& patterns,
                        bool ignore_case = NamesIgnoreCase());
  void Add(std::string pattern, bool ignore_case);

  // `path` is below the add-on folder, '/' between levels: the index of the first pattern
  // that leaves it out.
  std::optional<std::size_t> Match(std::string_view path, bool is_folder) const;
  bool Excludes(std::string_view path, bool is_folder) const {
    return Match(path, is_folder).has_value();
  }
  const std::vector<ExcludePattern>& patterns() const { return patterns_; }

 private:
  std::vector<ExcludePattern> patterns_;
};

// `text` matches `pattern` as a whole (see ExcludeRules).
bool GlobMatches(std::string_view pattern, std::string_view text, bool ignore_case = false);

}  // namespace addon::pack
