// WritePackage: a whole package built from files on disk, as `addon-pack create` builds
// it — the stub and the files read in pieces, entries compressed on one thread or several,
// the same bytes either way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "packing/block_deflate.h"
#include "package/byte_io.h"
#include "packing/entry_spool.h"
#include "package/trailer.h"
#include "packing/write_progress.h"

namespace addon {

// What `WritePackage` needs to build a package from files on disk.
struct WriterInput {
  PackageTrailer trailer;  // DataOffset ignored
  std::filesystem::path stub_path;
  std::vector<std::pair<std::string /*EntryName*/, std::filesystem::path /*source file*/>> files;
  int level = 9;
  // Threads that compress (at least 1): entries at the same time, each on a thread of its
  // own, and the blocks of large entries on any of them.
  unsigned threads = 1;
  // Which entries are deflated in blocks, and the block size.
  BlockLayout blocks;
  // Where an entry compressed ahead of its turn keeps its bytes past the first
  // kHeldInMemory; by default it keeps them in memory.
  std::function<std::unique_ptr<EntrySpool>()> make_overflow_spool;
  // Called on the calling thread after each entry and a few times a second in between.
  ProgressCallback progress;
};

// Compressed bytes an entry compressed ahead of its turn holds in memory before it moves
// them to an overflow spool.
inline constexpr std::size_t kHeldInMemory = 1 << 20;

// Builds the package of `input` into `out`, spooling compressed entries in `spool`. Up to
// `threads` entries are compressed at once, and at most 2 * `threads` are in flight; the
// entry whose turn it is streams straight into `spool`, the ones after it wait in their
// own (bounded) buffers. The blocks of large entries (input.blocks) go to one DeflatePool
// of `threads` threads shared by all entries: the thread compressing a large entry
// deflates its share of blocks while it waits, `threads` - 1 more deflate the rest, so a
// single large entry keeps every core busy too (while small entries are compressed beside
// blocks, up to 2 * `threads` - 1 threads may run at once, briefly). The bytes are the
// same whatever the number of threads. A signed stub goes in as its UnsignedImage: the
// finished file is what gets signed. Throws
// what PackageWriter throws and std::runtime_error when a file cannot be read: the error
// of the first entry (in list order) that failed.
void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out);

}  // namespace addon
