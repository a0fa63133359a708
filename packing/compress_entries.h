// The compression pipeline, pigz's way: every entry of a package becomes a sequence of
// jobs (deflate_job.h) read in list order on the calling thread, deflated by one pool of
// threads, and written back in list order by the calling thread, which keeps the books.
// Jobs and their buffers come from a free list and go back to it once written, so the
// number of jobs in flight is bounded and buffers are kept from job to job, not allocated
// per job. The bytes are the same whatever the number of threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "packing/deflate_job.h"
#include "packing/entry_output.h"
#include "packing/write_progress.h"

namespace addon {

// An entry to compress: its name in the package, and how to open its content, called
// when the entry's turn to be read comes, so only one entry is open at a time.
struct EntrySource {
  std::string name;
  std::function<std::unique_ptr<ByteSource>()> open;
};

struct CompressionSettings {
  int level = 9;         // 0-9
  unsigned threads = 1;  // the pool's threads, at least 1
  BlockLayout blocks;    // which entries are deflated in blocks, and the block size
};

// Compresses every entry of `entries` into `out`, in list order: for each, BeginEntry, its
// zlib stream through EntrySink(), EndEntry. `progress` is told on the calling thread
// after each entry and a few times a second in between, and may throw to stop.
// Throws std::invalid_argument for settings out of range, before anything is read;
// otherwise the first failure in list order, whether opening or reading an entry,
// deflating it or writing it (`out` may throw, PackageWriter's PackageTooLarge as soon
// as the file would reach 2 GiB): the entries before it are in `out`, and the pool's
// threads are stopped and joined before the exception leaves.
void CompressEntries(const std::vector<EntrySource>& entries, const CompressionSettings& settings,
                     EntryOutput& out, const ProgressCallback& progress = {});

}  // namespace addon
