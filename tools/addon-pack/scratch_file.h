// Scratch files next to the output, so a failed `addon-pack create` leaves nothing behind
// and a finished one replaces the output in one rename. Where the system allows, they
// vanish even when the packer is killed: on Linux they have no name until the finished
// package is linked in (O_TMPFILE), on Windows they are marked for deletion through their
// handle until the rename. Elsewhere (a file system without O_TMPFILE) they are named
// `target`.<kind>-<random>.tmp and marked for removal on an interruption (see
// temporary_files.h) for as long as they exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "packing/entry_spool.h"
#include "tools/addon-pack/stop_request.h"

namespace addon::pack {

// A fresh name next to `target` (`target`.<kind>-<random>.tmp), in the same folder so a
// rename can replace the target.
std::filesystem::path ScratchPath(const std::filesystem::path& target, const char* kind);

// Names of that form beside `target` (what a killed run of another system may leave).
std::vector<std::filesystem::path> ScratchLeftovers(const std::filesystem::path& target);

// The open scratch file itself, one per system (scratch_handle_posix.cpp, scratch_handle_windows.cpp).
class ScratchHandle;

// The package being written: removed when this goes away unless Commit() gave it the
// target's name. Failures name `target`.
class ScratchOutput : public ByteSink {
 public:
  explicit ScratchOutput(const std::filesystem::path& target);
  ~ScratchOutput() override;
  void Write(std::span<const std::uint8_t> bytes) override;
  std::uint64_t Size() const;
  // Flushes it and renames it onto the target, replacing a file there.
  void Commit();
  // The same onto `name` instead (a file beside the target that a step works on before it
  // is renamed onto the target).
  void Commit(const std::filesystem::path& name);

 private:
  std::filesystem::path target_;
  std::unique_ptr<ScratchHandle> file_;
};

// A spool of compressed entries in a scratch file beside `target`, gone with this object.
// Its copy into the package throws Interrupted once `stop` is requested.
class ScratchSpool : public EntrySpool {
 public:
  ScratchSpool(const std::filesystem::path& target, const char* kind, const StopRequest& stop);
  ~ScratchSpool() override;
  void Write(std::span<const std::uint8_t> bytes) override;
  void CopyTo(ByteSink& out) override;

 private:
  std::filesystem::path target_;
  std::unique_ptr<ScratchHandle> file_;
  const StopRequest& stop_;
};

}  // namespace addon::pack
