// One entry's content compressed into its zlib stream, read from a ByteSource piece by
// piece: the step every way of writing a package shares.
#pragma once

#include <cstdint>
#include <functional>

#include "packing/block_deflate.h"
#include "package/byte_io.h"

namespace addon {

// Deflates all of `content` at `level` into `out` as one zlib stream (an entry's bytes) and
// returns the number of compressed bytes: in blocks (BlockDeflate, on the threads of `pool`
// when given) when `blocks` says the content is large enough, else as one plain deflate
// stream. `read` is told of each piece of content taken; either callback may throw to stop.
std::uint64_t CompressEntry(const ByteSource& content, int level, ByteSink& out,
                            const std::function<void(std::uint64_t bytes)>& read = {},
                            const BlockLayout& blocks = {}, DeflatePool* pool = nullptr);

}  // namespace addon
