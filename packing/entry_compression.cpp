// CompressEntry: an entry's content through EntryDeflater, a chunk at a time.
#include "packing/entry_compression.h"

#include <span>

#include "packing/entry_deflater.h"

namespace addon {

std::uint64_t CompressEntry(const ByteSource& content, int level, ByteSink& out,
                            const std::function<void(std::uint64_t bytes)>& read,
                            const BlockLayout& blocks, DeflatePool* pool) {
  if (blocks.Blocked(content.Size()))
    return BlockDeflate(content, level, blocks.block_size, out, pool, read);
  // The deflater reports no total, so the bytes are counted on their way to `out`.
  std::uint64_t compressed = 0;
  EntryDeflater deflater(level);
  const EntryDeflater::Sink to_out = [&](std::span<const std::uint8_t> bytes) {
    compressed += bytes.size();
    out.Write(bytes);
  };
  ReadInChunks(content, [&](std::span<const std::uint8_t> chunk) {
    deflater.Feed(chunk, to_out);
    if (read) read(chunk.size());
  });
  // Needed for empty content too: with nothing fed, this still writes a whole zlib stream, header
  // and Adler-32 included. `compressed` is complete only after it.
  deflater.Finish(to_out);
  return compressed;
}

}  // namespace addon
