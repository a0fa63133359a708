// Where compressed entries wait while a package is written: the list, which holds their
// sizes, comes first in the file, so their bytes are kept until the list is out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "package/byte_io.h"

namespace addon {

// Holds the compressed entries until they can be copied behind the list text.
class EntrySpool : public ByteSink {
 public:
  // Writes everything written so far to `out`, in order.
  virtual void CopyTo(ByteSink& out) = 0;
};

class MemorySpool : public EntrySpool {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void CopyTo(ByteSink& out) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace addon
