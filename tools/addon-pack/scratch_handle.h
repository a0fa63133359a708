// One open scratch file beside a target, as the system makes it vanish on its own (see
// scratch_file.h). Messages name the target, never the scratch file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace addon::pack {

class ScratchHandle {
 public:
  // A new scratch file beside `target`; `kind` goes into a name it may need.
  static std::unique_ptr<ScratchHandle> Create(const std::filesystem::path& target, const char* kind);
  virtual ~ScratchHandle() = default;

  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual std::uint64_t Size() const = 0;
  // Flushes and closes it under `target`'s name, replacing a file there.
  virtual void Commit(const std::filesystem::path& target) = 0;
};

}  // namespace addon::pack
