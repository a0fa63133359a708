// Block deflate: a raw deflate stream per block, the pool's queue of blocks, and the
// stream that reads blocks, queues them and writes them back in order.
#include "packing/block_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "packing/entry_deflater.h"

namespace addon {
namespace {

// Deflate's window: no match reaches further back, so no block needs more before it.
constexpr std::size_t kWindowSize = 32 * 1024;
// zlib counts a stream's input in 32-bit pieces; a block is deflated in one call.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 30;

void CheckArguments(int level, std::size_t block_size) {
  CheckCompressionLevel(level);
  if (block_size == 0 || block_size > kMaxBlockSize)
    throw std::invalid_argument("block size " + std::to_string(block_size) + " is out of range");
}

// The two header bytes deflateInit writes at `level` (32 KiB window, no dictionary), so a
// block stream begins like a plain one.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (level_flags << 6);
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

}  // namespace

// One block on its way: the content before it (its dictionary) and its own content,
// then its deflated bytes and Adler-32. `input` does not change once the block is queued.
struct BlockJob {
  int level = 0;
  bool last = false;
  std::size_t dictionary = 0;       // bytes of `input` before the block
  std::vector<std::uint8_t> input;  // dictionary, then the block
  std::vector<std::uint8_t> output;
  uLong adler = 0;
  std::exception_ptr error;
  bool done = false;                 // under the queue's mutex
  std::atomic<bool> dropped{false};  // its stream gave up: not worth deflating

  std::span<const std::uint8_t> Block() const {
    return std::span<const std::uint8_t>(input).subspan(dictionary);
  }
};

namespace {

// One raw deflate stream, reset for each block it deflates.
class BlockCompressor {
 public:
  BlockCompressor() = default;
  ~BlockCompressor() {
    if (level_ >= 0) deflateEnd(&z_);
  }
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  void Compress(BlockJob& job) {
    Start(job.level);
    // Stored blocks (level 0) never refer back, so they need no dictionary.
    if (job.dictionary > 0 && job.level > 0 &&
        deflateSetDictionary(&z_, job.input.data(), static_cast<uInt>(job.dictionary)) != Z_OK)
      throw std::runtime_error("zlib refuses a block's dictionary");
    const std::span<const std::uint8_t> block = job.Block();
    job.adler = adler32(adler32(0, Z_NULL, 0), block.data(), static_cast<uInt>(block.size()));
    z_.next_in = const_cast<Bytef*>(block.data());
    z_.avail_in = static_cast<uInt>(block.size());
    // A sync flush ends the block on a byte boundary with an empty stored block (5 bytes
    // at most), so the next block's bytes can simply follow.
    const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
    job.output.resize(deflateBound(&z_, z_.avail_in) + 8);
    std::size_t made = 0;
    for (;;) {
      z_.next_out = job.output.data() + made;
      z_.avail_out = static_cast<uInt>(job.output.size() - made);
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib deflate failed");
      made = job.output.size() - z_.avail_out;
      if (job.last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
      job.output.resize(job.output.size() * 2);
    }
    job.output.resize(made);
  }

 private:
  void Start(int level) {
    if (level_ == level) {
      deflateReset(&z_);
      return;
    }
    if (level_ >= 0) deflateEnd(&z_);
    level_ = -1;
    z_ = z_stream{};
    // Raw deflate (negative window bits), default window and memory level: the header
    // and the Adler-32 are the stream's, written around the blocks.
    if (deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib cannot start deflating");
    level_ = level;
  }

  z_stream z_{};
  int level_ = -1;  // the level z_ was started with; -1: not started
};

}  // namespace

// A pool's shared state: the queue of blocks, the count in flight, the pool's threads.
struct DeflateQueue {
  explicit DeflateQueue(unsigned threads)
      : threads(threads), budget(kBlocksInFlightPerThread * threads) {}

  const unsigned threads;
  std::mutex mutex;
  std::condition_variable changed;  // a block queued or deflated, or the pool stopping
  std::deque<std::shared_ptr<BlockJob>> queue;
  const std::size_t budget;   // blocks in flight, over all streams, before a stream waits
  std::size_t in_flight = 0;  // blocks read and not yet written, over all streams
  bool stopping = false;
  std::vector<std::thread> helpers;  // started with the first block

  // Queues `job`, starting the pool's threads with the first; when it throws, `job` is
  // not queued.
  void Push(const std::shared_ptr<BlockJob>& job) {
    {
      const std::lock_guard lock(mutex);
      while (helpers.size() + 1 < threads) helpers.emplace_back([this] { Help(); });
      queue.push_back(job);
      ++in_flight;
    }
    changed.notify_all();
  }

  // Deflates `job` (unless its stream gave up) and tells whoever waits. Without the lock.
  void Run(BlockCompressor& compressor, BlockJob& job) {
    std::exception_ptr error;
    if (!job.dropped) {
      try {
        compressor.Compress(job);
      } catch (...) {
        error = std::current_exception();
      }
    }
    {
      const std::lock_guard lock(mutex);
      job.error = error;
      job.done = true;
    }
    changed.notify_all();
  }

  // A pool thread: deflates queued blocks until the pool stops.
  void Help() {
    BlockCompressor compressor;
    for (;;) {
      std::shared_ptr<BlockJob> job;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      Run(compressor, *job);
    }
  }
};

DeflatePool::DeflatePool(unsigned threads) {
  if (threads == 0) throw std::invalid_argument("a deflate pool needs at least one thread");
  queue_ = std::make_unique<DeflateQueue>(threads);
}

DeflatePool::~DeflatePool() {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->changed.notify_all();
  for (std::thread& helper : queue_->helpers) helper.join();
}

namespace {

// One BlockDeflate call's blocks in flight, in order: queued to the pool as they are
// read, written to `out` as soon as the ones before them are. On unwinding, the blocks
// still in flight are given up.
class BlockStream {
 public:
  BlockStream(DeflateQueue& pool, ByteSink& out) : pool_(pool), out_(out) {}
  ~BlockStream() { GiveUp(); }
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  void WriteHeader(int level) { Write(ZlibHeader(level)); }

  // Queues `job` once the pool has room for it (or this stream has nothing in flight).
  void Put(std::shared_ptr<BlockJob> job) {
    while (!pending_.empty() && (FrontDone() || InFlight() >= pool_.budget)) WriteFront();
    pending_.push_back(job);
    try {
      pool_.Push(job);
    } catch (...) {
      pending_.pop_back();  // never queued: nothing to give up
      throw;
    }
  }

  // Writes the remaining blocks and the Adler-32; returns the bytes written in all.
  std::uint64_t Finish() {
    while (!pending_.empty()) WriteFront();
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
        static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    Write(trailer);
    return written_;
  }

 private:
  bool FrontDone() {
    const std::lock_guard lock(pool_.mutex);
    return pending_.front()->done;
  }
  std::size_t InFlight() {
    const std::lock_guard lock(pool_.mutex);
    return pool_.in_flight;
  }

  // Waits for the oldest block, deflating queued ones (of any stream) meanwhile, then
  // writes it.
  void WriteFront() {
    const std::shared_ptr<BlockJob> job = pending_.front();
    {
      std::unique_lock lock(pool_.mutex);
      while (!job->done) {
        if (pool_.queue.empty()) {
          pool_.changed.wait(lock);
          continue;
        }
        const std::shared_ptr<BlockJob> next = std::move(pool_.queue.front());
        pool_.queue.pop_front();
        lock.unlock();
        pool_.Run(compressor_, *next);
        lock.lock();
      }
      --pool_.in_flight;
    }
    pending_.pop_front();
    if (job->error) std::rethrow_exception(job->error);
    Write(job->output);
    const std::size_t length = job->Block().size();
    adler_ = adler32_combine(adler_, job->adler, static_cast<z_off_t>(length));
    std::vector<std::uint8_t>().swap(job->output);
  }

  void Write(std::span<const std::uint8_t> bytes) {
    out_.Write(bytes);
    written_ += bytes.size();
  }

  void GiveUp() {
    if (pending_.empty()) return;
    const std::lock_guard lock(pool_.mutex);
    for (const auto& job : pending_) job->dropped = true;
    std::erase_if(pool_.queue,
                  [](const std::shared_ptr<BlockJob>& job) { return job->dropped.load(); });
    pool_.in_flight -= pending_.size();
  }

  DeflateQueue& pool_;
  ByteSink& out_;
  std::deque<std::shared_ptr<BlockJob>> pending_;  // queued, oldest first
  BlockCompressor compressor_;                     // for the blocks this thread deflates
  uLong adler_ = adler32(0, Z_NULL, 0);
  std::uint64_t written_ = 0;
};

// The next block's job: the block read from `content` at `start`, behind the (up to)
// 32 KiB before it, taken from the previous block's input.
std::shared_ptr<BlockJob> ReadBlock(const ByteSource& content, std::uint64_t start,
                                    std::size_t length, int level, const BlockJob* previous) {
  auto job = std::make_shared<BlockJob>();
  job->level = level;
  job->last = start + length == content.Size();
  // The previous input holds its own dictionary and block, so at least this much.
  job->dictionary = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, start));
  job->input.resize(job->dictionary + length);
  if (previous != nullptr)
    std::copy(previous->input.end() - static_cast<std::ptrdiff_t>(job->dictionary),
              previous->input.end(), job->input.begin());
  content.ReadAt(start, std::span(job->input).subspan(job->dictionary));
  return job;
}

}  // namespace

std::uint64_t BlockDeflate(const ByteSource& content, int level, std::size_t block_size,
                           ByteSink& out, DeflatePool* pool,
                           const std::function<void(std::uint64_t bytes)>& read) {
  CheckArguments(level, block_size);
  std::optional<DeflatePool> own;
  if (pool == nullptr) pool = &own.emplace(1);
  BlockStream stream(*pool->queue_, out);
  stream.WriteHeader(level);
  const std::uint64_t size = content.Size();
  std::shared_ptr<const BlockJob> previous;
  std::uint64_t start = 0;
  do {  // an empty content is one empty block
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - start));
    std::shared_ptr<BlockJob> job = ReadBlock(content, start, length, level, previous.get());
    if (read) read(length);
    previous = job;
    stream.Put(std::move(job));
    start += length;
  } while (start < size);
  return stream.Finish();
}

}  // namespace addon
