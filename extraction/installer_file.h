// The installer's own file, which carries the package, as a source of bytes for the package
// walk. The walk reads it once, front to back, through one buffer of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "package/byte_io.h"
#include "win32/file.h"

namespace addon {

class InstallerFile : public ByteSource {
 public:
  // Opens the file for shared reading: it is the running installer itself.
  explicit InstallerFile(const std::u16string& path);

  std::uint64_t Size() const override { return size_; }
  // Raises "Stream read error" when the range passes the file's end or the file gives
  // fewer bytes than it has.
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  mutable win32::File file_;  // reading moves its position, not its content
  std::uint64_t size_;
};

}  // namespace addon
