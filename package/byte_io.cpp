// MemorySource: a ByteSource over bytes already in memory.
#include "package/byte_io.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace addon {

void MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Subtracting instead of adding offset and length keeps a huge offset from wrapping around; the
  // first test keeps the subtraction from underflowing. With 10 bytes, offset 8 and length 3 fail,
  // since 3 > 2.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    throw std::out_of_range("read of " + std::to_string(out.size()) + " bytes at offset " +
                            std::to_string(offset) + " passes the end (" +
                            std::to_string(bytes_.size()) + " bytes)");
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

}  // namespace addon
