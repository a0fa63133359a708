// Scratch file names and the scratch file that removes itself.
#include "tools/addon-pack/scratch_file.h"

#include <random>
#include <string>
#include <system_error>

namespace addon::pack {
namespace fs = std::filesystem;

fs::path ScratchPath(const fs::path& target, const char* kind) {
  std::random_device random;
  fs::path path = target;
  path += "." + std::string(kind) + "-" + std::to_string(random()) + ".tmp";
  return path;
}

ScratchFile::ScratchFile(const fs::path& target) : path_(ScratchPath(target, "part")) {}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  if (!renamed_) fs::remove(path_, ignored);
}

void ScratchFile::RenameTo(const fs::path& target) {
  fs::rename(path_, target);
  renamed_ = true;
}

}  // namespace addon::pack
