// A spool that keeps the compressed entries in memory, for tests that write packages
// without a scratch file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packing/entry_spool.h"

namespace addon {

class MemorySpool : public EntrySpool {
 public:
  void Write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void CopyTo(ByteSink& out) override { out.Write(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace addon
