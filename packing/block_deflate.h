// Block deflate: one entry's content as ONE ordinary zlib stream (RFC 1950) made of
// independently compressed blocks, so the blocks of a large entry can be deflated on
// several cores at once. Each block is raw deflate started afresh, with the 32 KiB of
// content before it as its preset dictionary, and ends on a byte boundary (a sync flush)
// except the last, which ends the deflate data. The pieces follow one zlib header, and
// the stream's Adler-32 is combined from the blocks' own. The bytes depend only on the
// content, the level and the block size: never on the number of threads or on which
// thread took which block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "package/byte_io.h"

namespace addon {

// Block size. Each boundary costs a sync marker (4-5 bytes) and a fresh start of the
// match search, under 0.1 % of the output at this size (bench/results.md); larger
// blocks would save little and need more memory per block in flight.
inline constexpr std::size_t kDeflateBlockSize = 128 * 1024;

// Entries below this size stay one plain deflate stream (EntryDeflater), which is a
// little smaller: a block stream is never smaller, and the gap per boundary is the same
// for any entry size (bench/results.md, "Block deflate"). Below 1 MiB an entry is
// compressed in well under a second even at level 9, and the packer already compresses
// several such entries at once, so splitting them would only cost bytes.
inline constexpr std::uint64_t kMinBlockedEntrySize = 1 << 20;

// Blocks in flight (read and not yet written) per pool thread, over all the pool's
// streams: enough that a slow block at the head of a stream leaves the other threads
// work, few enough that memory stays small (a block in flight holds its content, the
// 32 KiB before it and its deflated bytes). A stream with nothing in flight may always
// queue one block, so it moves on whatever the others hold.
inline constexpr std::size_t kBlocksInFlightPerThread = 4;

// How entries are cut into blocks. The defaults are what the packer writes; tests and
// the fuzzer make both small to reach the block path with small contents.
struct BlockLayout {
  std::size_t block_size = kDeflateBlockSize;           // at least 1
  std::uint64_t min_entry_size = kMinBlockedEntrySize;  // smaller entries: one stream

  bool Blocked(std::uint64_t entry_size) const { return entry_size >= min_entry_size; }
};

class DeflatePool;
struct DeflateQueue;  // a pool's shared state (block_deflate.cpp)

// Deflates all of `content` at `level` (0-9) into `out` as one zlib stream of blocks of
// `block_size` content bytes. With `pool`, the blocks are compressed by its threads and
// by the calling thread, which also writes them to `out` in order; at most a few blocks
// per pool thread are in flight (read and not yet written), whatever the content's size.
// Without, the calling thread does it all. `read` is told of each block taken from
// `content`, on the calling thread; it and `out` may throw to stop. Returns the bytes
// written. Throws std::invalid_argument for a level outside 0-9 or a block size of 0.
std::uint64_t BlockDeflate(const ByteSource& content, int level, std::size_t block_size,
                           ByteSink& out, DeflatePool* pool = nullptr,
                           const std::function<void(std::uint64_t bytes)>& read = {});

// Threads that deflate blocks for every BlockDeflate call handed the pool, from any
// number of threads at once. A thread that waits in BlockDeflate for a block deflates
// queued blocks meanwhile, so a pool of N threads runs N - 1 threads of its own, started
// when the first block is queued (a package of small entries never needs them).
class DeflatePool {
 public:
  // Throws std::invalid_argument for 0 threads.
  explicit DeflatePool(unsigned threads);
  // Stops the pool's threads. Every BlockDeflate call using the pool must have returned.
  ~DeflatePool();
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

 private:
  friend std::uint64_t BlockDeflate(const ByteSource&, int, std::size_t, ByteSink&, DeflatePool*,
                                    const std::function<void(std::uint64_t)>&);
  std::unique_ptr<DeflateQueue> queue_;
};

}  // namespace addon
