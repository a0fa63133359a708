// Scratch file names and the scratch files that remove themselves.
#include "tools/addon-pack/scratch_file.h"

#include <random>
#include <string>
#include <system_error>

#include "package/message_text.h"
#include "package/names.h"

namespace addon::pack {
namespace fs = std::filesystem;

fs::path ScratchPath(const fs::path& target, const char* kind) {
  std::random_device random;
  fs::path path = target;
  path += "." + std::string(kind) + "-" + std::to_string(random()) + ".tmp";
  return path;
}

ScratchFile::ScratchFile(const fs::path& target) : mark_(ScratchPath(target, "part")) {}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  if (!renamed_) fs::remove(path(), ignored);
}

void ScratchFile::RenameTo(const fs::path& target) {
  std::error_code error;
  fs::rename(path(), target, error);
  if (error) {
    throw std::runtime_error("cannot write " + QuotedForMessage(target.string()) + ": " +
                             error.message());
  }
  renamed_ = true;
}

ScratchSpool::ScratchSpool(const fs::path& target, const char* kind)
    : TemporaryFileMark(ScratchPath(target, kind)),
      FileSpool(TemporaryFileMark::path(), target) {}

}  // namespace addon::pack
