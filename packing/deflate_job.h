// The unit of work of the compression pipeline and how a pool thread deflates it. An entry
// is compressed as a sequence of jobs. Below the block threshold, one job: the whole
// content made one ordinary zlib stream (RFC 1950), ended with Z_FINISH. From it on, one
// job per block: raw deflate started afresh with the 32 KiB of content before the block
// as its preset dictionary, ended on a byte boundary (a sync flush) except the last; the
// writer puts one zlib header in front of the blocks and the Adler-32 combined from the
// blocks' own behind them, so the pieces make one ordinary stream too. The bytes depend
// only on the content, the level and the layout: never on the number of threads or on
// which thread took which job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

namespace addon {

// Block size. Each boundary costs a sync marker (4-5 bytes) and a fresh start of the
// match search, under 0.1 % of the output at this size (bench/results.md); larger
// blocks would save little and need more memory per block in flight.
inline constexpr std::size_t kDeflateBlockSize = 128 * 1024;

// Entries below this size stay one plain deflate stream, which is a little smaller: a
// block stream is never smaller, and the gap per boundary is the same for any entry size
// (bench/results.md, "Block deflate"). Below 1 MiB an entry is compressed in well under a
// second even at level 9, and the pool compresses several such entries at once, so
// splitting them would only cost bytes.
inline constexpr std::uint64_t kMinBlockedEntrySize = 1 << 20;

// Jobs in flight (read and not yet written) per pool thread: enough that a slow job at
// the head of the list leaves the other threads work, few enough that memory stays small
// (a job holds its content and its deflated bytes, a whole entry below
// kMinBlockedEntrySize at most).
inline constexpr std::size_t kBlocksInFlightPerThread = 4;

// Content in flight per pool thread: reading ahead stops past it, so whole entries, up
// to kMinBlockedEntrySize each, hold no more memory than two per thread, as many as keep
// every thread busy while one waits for its turn to be written. Blocks of the default
// size stay within kBlocksInFlightPerThread long before.
inline constexpr std::uint64_t kContentInFlightPerThread = 2 * kMinBlockedEntrySize;

// Content in flight at most, whatever the number of threads: with the deflated bytes of
// as much beside it, under 64 MiB, which the 32-bit addon-pack.exe holds easily where 256
// threads at the rate per thread would ask for 0.5 GiB. It feeds 16 threads at the full
// rate; more threads share it, still a 128 KiB block each.
inline constexpr std::uint64_t kMaxContentInFlight = 32 * kMinBlockedEntrySize;

// What the pipeline keeps in flight (read and not yet written) for a pool of `threads`:
// jobs, and content bytes, past which reading ahead stops (one job more may pass it).
struct InFlightLimits {
  std::size_t jobs;
  std::uint64_t content;
};
constexpr InFlightLimits InFlightLimitsFor(unsigned threads) {
  const std::uint64_t content = kContentInFlightPerThread * threads;
  const std::size_t most_jobs = kMaxContentInFlight / kDeflateBlockSize + 1;
  const std::size_t jobs = kBlocksInFlightPerThread * threads + 1;
  return {jobs < most_jobs ? jobs : most_jobs, content < kMaxContentInFlight ? content : kMaxContentInFlight};
}

// Deflate's window: no match reaches further back, so no block needs more before it.
inline constexpr std::size_t kDeflateWindow = 32 * 1024;

// How entries are cut into blocks. The defaults are what the packer writes; tests and
// the fuzzer make both small to reach the block path with small contents.
struct BlockLayout {
  std::size_t block_size = kDeflateBlockSize;           // at least 1
  // Smaller entries: one stream, a single job that holds the whole content in memory.
  std::uint64_t min_entry_size = kMinBlockedEntrySize;

  bool Blocked(std::uint64_t entry_size) const { return entry_size >= min_entry_size; }
};

// Throws std::invalid_argument unless `level` is a zlib compression level, 0 to 9.
void CheckCompressionLevel(int level);

// The two header bytes zlib writes at `level` (32 KiB window, no dictionary), which begin
// a stream of blocks like a plain one.
std::array<std::uint8_t, 2> ZlibHeader(int level);

// One job. The reader fills the first part, a pool thread the second; a job is reused
// for job after job, so its buffers keep their capacity.
struct DeflateJob {
  enum class Kind { kWholeEntry, kBlock };

  Kind kind = Kind::kWholeEntry;
  std::size_t entry = 0;             // the entry's place in the list
  bool first = false, last = false;  // among its entry's jobs
  // The block's preset dictionary: a view of the end of the job before it, which stays
  // unchanged until this job is deflated. Empty for a whole entry and a first block.
  std::span<const std::uint8_t> dictionary;
  // The job's content, behind `carried` bytes of the content before it: a block shorter
  // than the window keeps as much of what came before as makes the window whole, so that
  // the next block's dictionary is still one view.
  std::vector<std::uint8_t> input;
  std::size_t carried = 0;

  std::vector<std::uint8_t> output;  // the deflated bytes
  std::uint32_t adler = 0;           // a block's Adler-32 of its content
  std::exception_ptr error;          // why it could not be read or deflated
  bool done = false;                 // deflated or failed; under the pool's lock

  std::span<const std::uint8_t> Content() const {
    return std::span<const std::uint8_t>(input).subspan(carried);
  }
};

// A pool thread's zlib streams at one level, kept from job to job.
class JobDeflater {
 public:
  explicit JobDeflater(int level);
  ~JobDeflater();
  JobDeflater(const JobDeflater&) = delete;
  JobDeflater& operator=(const JobDeflater&) = delete;

  // Fills job.output (and a block's job.adler). Throws std::runtime_error when zlib fails.
  void Deflate(DeflateJob& job);

 private:
  class Stream;
  void DeflateWhole(DeflateJob& job);
  void DeflateBlock(DeflateJob& job);

  int level_;
  std::unique_ptr<Stream> whole_, raw_;  // started with their first job
};

}  // namespace addon
