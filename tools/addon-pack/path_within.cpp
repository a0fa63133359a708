// IsWithin: a level-by-level comparison, so "/a/bc" is not inside "/a/b".
#include "tools/addon-pack/path_within.h"

namespace addon::pack {

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace addon::pack
