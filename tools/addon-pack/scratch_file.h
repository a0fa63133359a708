// Scratch files next to the output, so a failed `addon-pack create` leaves nothing behind
// and a finished one replaces the output in one rename.
#pragma once

#include <filesystem>

namespace addon::pack {

// A fresh name next to `target` (`target`.<kind>-<random>.tmp), in the same folder so a
// rename can replace the target.
std::filesystem::path ScratchPath(const std::filesystem::path& target, const char* kind);

// A scratch file next to `target`, removed when this goes away unless it was renamed
// onto the target.
class ScratchFile {
 public:
  explicit ScratchFile(const std::filesystem::path& target);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void RenameTo(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  bool renamed_ = false;
};

}  // namespace addon::pack
