// CompressEntries: the calling thread reads jobs while free ones are left and otherwise
// writes the oldest once the pool has deflated it; the pool does nothing but deflate.
#include "packing/compress_entries.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>

#include "packing/deflate_pool.h"

namespace addon {
namespace {

// zlib takes a block's content in one call, whose count is 32-bit.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 30;

void CheckSettings(const CompressionSettings& settings) {
  CheckCompressionLevel(settings.level);
  if (settings.threads == 0) throw std::invalid_argument("compressing needs at least one thread");
  const std::size_t block_size = settings.blocks.block_size;
  if (block_size == 0 || block_size > kMaxBlockSize)
    throw std::invalid_argument("block size " + std::to_string(block_size) + " is out of range");
}

// The jobs of a run: made as they are first needed, up to `most`, then taken from the
// free list and given back to it.
class JobFreeList {
 public:
  explicit JobFreeList(std::size_t most) : most_(most) {
    all_.reserve(most);
    free_.reserve(most);
  }

  bool Empty() const { return free_.empty() && all_.size() == most_; }

  DeflateJob& Take() {
    if (free_.empty()) return *all_.emplace_back(std::make_unique<DeflateJob>());
    DeflateJob& job = *free_.back();
    free_.pop_back();
    return job;
  }

  void Give(DeflateJob& job) { free_.push_back(&job); }

 private:
  const std::size_t most_;
  std::vector<std::unique_ptr<DeflateJob>> all_;
  std::vector<DeflateJob*> free_;
};

// The entries' content cut into jobs, in list order: a whole entry below the layout's
// threshold, else its blocks.
class JobReader {
 public:
  JobReader(const std::vector<EntrySource>& entries, const BlockLayout& layout,
            ProgressTally& tally)
      : entries_(entries), layout_(layout), tally_(tally) {}

  bool Done() const { return failed_ || next_entry_ == entries_.size(); }

  // Fills `job` with the next piece of content. A failure to open or read goes into
  // job.error, for the writer to meet in list order, and ends the reading.
  void Next(DeflateJob& job) {
    job.entry = next_entry_;
    job.first = source_ == nullptr;
    job.error = nullptr;
    try {
      if (job.first) Open();
      Fill(job);
    } catch (...) {
      job.error = std::current_exception();
      job.input.clear();  // a failed job holds no content
      job.carried = 0;
      failed_ = true;
      source_.reset();
      return;
    }
    previous_ = &job;
    if (job.last) {
      source_.reset();
      ++next_entry_;
    }
  }

 private:
  void Open() {
    source_ = entries_[next_entry_].open();
    size_ = source_->Size();
    offset_ = 0;
  }

  // The piece of content at offset_; a block's dictionary is the end of the job read
  // before it, which is unchanged until this one is deflated.
  void Fill(DeflateJob& job) {
    const bool blocked = layout_.Blocked(size_);
    job.kind = blocked ? DeflateJob::Kind::kBlock : DeflateJob::Kind::kWholeEntry;
    const auto length = static_cast<std::size_t>(
        blocked ? std::min<std::uint64_t>(layout_.block_size, size_ - offset_) : size_);
    job.last = offset_ + length == size_;
    job.dictionary = {};
    job.carried = 0;
    if (blocked && offset_ > 0) {
      const std::span<const std::uint8_t> before(previous_->input);
      job.dictionary = before.last(static_cast<std::size_t>(
          std::min<std::uint64_t>(kDeflateWindow, offset_)));
      if (length < kDeflateWindow)
        job.carried = std::min(job.dictionary.size(), kDeflateWindow - length);
    }
    job.input.resize(job.carried + length);
    std::copy(job.dictionary.end() - static_cast<std::ptrdiff_t>(job.carried),
              job.dictionary.end(), job.input.begin());
    source_->ReadAt(offset_, std::span(job.input).subspan(job.carried));
    offset_ += length;
    tally_.in += length;
  }

  const std::vector<EntrySource>& entries_;
  const BlockLayout& layout_;
  ProgressTally& tally_;
  std::size_t next_entry_ = 0;
  std::unique_ptr<ByteSource> source_;  // the entry being read
  std::uint64_t size_ = 0, offset_ = 0;
  const DeflateJob* previous_ = nullptr;
  bool failed_ = false;
};

// Deflated jobs into `out`, in list order: a zlib header before an entry's blocks and
// the Adler-32 combined from theirs behind them.
class JobWriter {
 public:
  JobWriter(const std::vector<EntrySource>& entries, int level, EntryOutput& out,
            ProgressTally& tally, ProgressReport& report)
      : entries_(entries), level_(level), out_(out), tally_(tally), report_(report) {}

  // Throws the job's own error, after beginning the entry it was the first job of.
  void Write(const DeflateJob& job) {
    if (job.first) out_.BeginEntry(entries_[job.entry].name);
    if (job.error) std::rethrow_exception(job.error);
    if (job.kind == DeflateJob::Kind::kBlock)
      WriteBlock(job);
    else
      Put(job.output);
    if (job.last) {
      out_.EndEntry();
      ++tally_.files_done;
      report_.Now();
    }
  }

 private:
  void WriteBlock(const DeflateJob& job) {
    if (job.first) {
      Put(ZlibHeader(level_));
      adler_ = adler32(0, Z_NULL, 0);
    }
    Put(job.output);
    adler_ = adler32_combine(adler_, job.adler, static_cast<z_off_t>(job.Content().size()));
    if (job.last) {
      const std::uint8_t trailer[4] = {
          static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
          static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
      Put(trailer);
    }
  }

  void Put(std::span<const std::uint8_t> bytes) {
    out_.EntrySink().Write(bytes);
    tally_.out += bytes.size();
  }

  const std::vector<EntrySource>& entries_;
  const int level_;
  EntryOutput& out_;
  ProgressTally& tally_;
  ProgressReport& report_;
  uLong adler_ = 0;  // of the entry's blocks written so far
};

// One run: the reader, the writer, the free list between them and the pool.
class Pipeline {
 public:
  Pipeline(const std::vector<EntrySource>& entries, const CompressionSettings& settings,
           EntryOutput& out, const ProgressCallback& progress)
      : report_(progress, entries.size(), tally_),
        jobs_(InFlightLimitsFor(settings.threads).jobs),
        content_budget_(InFlightLimitsFor(settings.threads).content),
        reader_(entries, settings.blocks, tally_),
        writer_(entries, settings.level, out, tally_, report_),
        pool_(settings.threads, settings.level) {}

  // Reading ahead comes first, to keep the pool fed; the oldest job is written when no
  // more may be read.
  void Run() {
    while (!reader_.Done() || !in_flight_.empty()) {
      if (!reader_.Done() && !jobs_.Empty() && content_in_flight_ < content_budget_)
        ReadNext();
      else
        WriteOldest();
      report_.IfDue();
    }
  }

 private:
  void ReadNext() {
    DeflateJob& job = jobs_.Take();
    reader_.Next(job);
    in_flight_.push_back(&job);
    content_in_flight_ += job.Content().size();
    pool_.Queue(job);
  }

  void WriteOldest() {
    DeflateJob& job = *in_flight_.front();
    while (!pool_.WaitUntilDone(job, kProgressEvery)) report_.IfDue();
    in_flight_.pop_front();
    content_in_flight_ -= job.Content().size();
    writer_.Write(job);
    // The job written before this one held its dictionary until now.
    if (last_written_ != nullptr) jobs_.Give(*last_written_);
    last_written_ = &job;
  }

  ProgressTally tally_;
  ProgressReport report_;
  JobFreeList jobs_;  // those in flight, and the last written
  const std::uint64_t content_budget_;  // one job more may take content_in_flight_ past it
  std::uint64_t content_in_flight_ = 0;
  std::deque<DeflateJob*> in_flight_;  // read and not yet written, in list order
  DeflateJob* last_written_ = nullptr;
  JobReader reader_;
  JobWriter writer_;
  DeflatePool pool_;  // last: its threads stop before the jobs they use go
};

}  // namespace

void CompressEntries(const std::vector<EntrySource>& entries, const CompressionSettings& settings,
                     EntryOutput& out, const ProgressCallback& progress) {
  CheckSettings(settings);
  Pipeline(entries, settings, out, progress).Run();
}

}  // namespace addon
