// Glob matching of exclude patterns.
#include "tools/addon-pack/exclude_rules.h"

#include <algorithm>

#include "tools/addon-pack/project_file.h"

namespace addon::pack {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded: a UTF-8 byte beyond ASCII matches only itself.
bool SameChar(char a, char b, bool ignore_case) {
  return a == b || (ignore_case && Lower(a) == Lower(b));
}

// What a pattern is matched as: '\' read as '/' where the system takes it for a separator.
std::string Normalised(std::string pattern) {
  if (BackslashSeparates()) std::replace(pattern.begin(), pattern.end(), '\\', '/');
  return pattern;
}

}  // namespace

const std::string kProjectFileExclude = std::string("/") + kProjectFileName;

const std::vector<std::string> kDefaultExcludes = {
    ".git/", ".svn/", ".hg/", ".DS_Store", "Thumbs.db", "desktop.ini", "*~", kProjectFileExclude};

bool GlobMatches(std::string_view pattern, std::string_view text, bool ignore_case) {
  while (!pattern.empty()) {
    if (pattern.starts_with("**/") || pattern == "**") {
      if (pattern == "**") return true;
      // "**/" stands for no level or any number of whole levels.
      const std::string_view rest = pattern.substr(3);
      for (std::size_t at = 0;;) {
        if (GlobMatches(rest, text.substr(at), ignore_case)) return true;
        at = text.find('/', at);
        if (at == std::string_view::npos) return false;
        ++at;
      }
    }
    if (pattern.front() == '*') {
      pattern.remove_prefix(1);
      for (std::size_t at = 0; at <= text.size(); ++at) {
        if (GlobMatches(pattern, text.substr(at), ignore_case)) return true;
        if (at < text.size() && text[at] == '/') return false;
      }
      return false;
    }
    if (text.empty()) return false;
    if (pattern.front() == '?' ? text.front() == '/'
                               : !SameChar(pattern.front(), text.front(), ignore_case)) {
      return false;
    }
    pattern.remove_prefix(1);
    text.remove_prefix(1);
  }
  return text.empty();
}

ExcludeRules::ExcludeRules(const std::vector<std::string>& patterns, bool ignore_case) {
  for (const std::string& pattern : patterns) Add(pattern, ignore_case);
}

void ExcludeRules::Add(std::string pattern, bool ignore_case) {
  patterns_.push_back({std::move(pattern), ignore_case});
}

std::optional<std::size_t> ExcludeRules::Match(std::string_view path, bool is_folder) const {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const std::string text = Normalised(patterns_[i].text);
    std::string_view pattern = text;
    if (pattern.ends_with('/')) {
      if (!is_folder) continue;
      pattern.remove_suffix(1);
    }
    // A leading '/' anchors a pattern of one level to the add-on folder itself.
    const bool whole_path = pattern.find('/') != std::string_view::npos;
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (GlobMatches(pattern, whole_path ? path : name, patterns_[i].ignore_case)) return i;
  }
  return std::nullopt;
}

}  // namespace addon::pack
