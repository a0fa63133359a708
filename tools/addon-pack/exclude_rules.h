// Which files below an add-on folder are left out of the package: glob patterns on the
// path below the folder ('/' between levels).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace addon::pack {

// Left out unless --no-default-excludes: version-control folders, the desktop's own files,
// editor backups.
extern const std::vector<std::string> kDefaultExcludes;

// A pattern's '*' matches any run of characters but '/', '?' any one character but '/'.
// A pattern ending in '/' matches folders only (and so everything below them). A pattern
// without another '/' matches a file or folder name at any depth; one with a '/' matches
// the whole path below the add-on folder.
class ExcludeRules {
 public:
  explicit ExcludeRules(std::vector<std::string> patterns);
  // `path` is below the add-on folder, '/' between levels.
  bool Excludes(std::string_view path, bool is_folder) const;

 private:
  std::vector<std::string> patterns_;
};

// `text` matches `pattern` as a whole (see ExcludeRules).
bool GlobMatches(std::string_view pattern, std::string_view text);

}  // namespace addon::pack
