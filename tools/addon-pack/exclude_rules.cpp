// Glob matching of exclude patterns.
#include "tools/addon-pack/exclude_rules.h"

namespace addon::pack {

const std::vector<std::string> kDefaultExcludes = {
    ".git/", ".svn/", ".hg/", ".DS_Store", "Thumbs.db", "desktop.ini", "*~"};

bool GlobMatches(std::string_view pattern, std::string_view text) {
  // Iterative matching with one back-track point: the last '*' seen.
  std::size_t p = 0, t = 0, star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_t = t;
    } else if (p < pattern.size() && text[t] != '/' &&
               (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '/' && text[t] == '/') {
      ++p;
      ++t;
    } else if (star != std::string_view::npos && text[star_t] != '/') {
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

ExcludeRules::ExcludeRules(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

bool ExcludeRules::Excludes(std::string_view path, bool is_folder) const {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view pattern : patterns_) {
    if (pattern.ends_with('/')) {
      if (!is_folder) continue;
      pattern.remove_suffix(1);
    }
    // A leading '/' anchors a pattern of one level to the add-on folder itself.
    const bool whole_path = pattern.find('/') != std::string_view::npos;
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (GlobMatches(pattern, whole_path ? path : name)) return true;
  }
  return false;
}

}  // namespace addon::pack
