// MemorySpool: compressed entries kept in memory.
#include "package/entry_spool.h"

namespace addon {

void MemorySpool::Write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MemorySpool::CopyTo(ByteSink& out) { out.Write(bytes_); }

}  // namespace addon
