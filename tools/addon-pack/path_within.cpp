// IsWithin: a level-by-level comparison, so "/a/bc" is not inside "/a/b".
#include "tools/addon-pack/path_within.h"

#include "tools/addon-pack/platform.h"

namespace addon::pack {

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || !SameLevel(*p, *f)) return false;
  }
  return true;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  return IsWithin(a, b) && IsWithin(b, a);
}

bool SameLevel(const std::filesystem::path& a, const std::filesystem::path& b) { return SameNameOnThisSystem(a, b); }

}  // namespace addon::pack
