// Scratch files next to the output, so a failed `addon-pack create` leaves nothing behind
// and a finished one replaces the output in one rename. Each is marked for removal on an
// interruption for as long as it exists.
#pragma once

#include <filesystem>

#include "package/file_io.h"
#include "tools/addon-pack/temporary_files.h"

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

  const std::filesystem::path& path() const { return mark_.path(); }
  // Throws std::runtime_error naming `target` and the system's reason.
  void RenameTo(const std::filesystem::path& target);

 private:
  TemporaryFileMark mark_;
  bool renamed_ = false;
};

// A FileSpool in a scratch file next to `target`, whose messages name `target`. The mark
// is made before the file and dropped after FileSpool removed it.
class ScratchSpool : private TemporaryFileMark, public FileSpool {
 public:
  ScratchSpool(const std::filesystem::path& target, const char* kind);
};

}  // namespace addon::pack
