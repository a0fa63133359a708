// Package writing: stub, ListLength, list text, entries, trailer, with the 2 GiB limit
// checked while the entries are compressed; entries compressed on several threads.
#include "package/package_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "package/entry_deflater.h"
#include "package/file_io.h"
#include "package/names.h"

namespace addon {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
// The bytes of an entry's list line: name, "|", decimal size, CR LF.
std::uint64_t LineSize(const std::string& entry_name, std::uint64_t entry_size) {
  return entry_name.size() + 1 + std::to_string(entry_size).size() + 2;
}

std::string Quoted(std::string_view text) { return QuotedForMessage(text); }

PackageTooLarge TooLarge() {
  return PackageTooLarge("the package would reach 2 GiB (offsets in it are signed 32-bit)");
}

// Hands every byte of `source` to `use`, a chunk at a time.
template <typename Use>
void ReadInChunks(const ByteSource& source, std::vector<std::uint8_t>& buffer, Use use) {
  const std::uint64_t size = source.Size();
  for (std::uint64_t offset = 0; offset < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    const std::span<std::uint8_t> chunk(buffer.data(), n);
    source.ReadAt(offset, chunk);
    use(std::span<const std::uint8_t>(chunk));
    offset += n;
  }
}

void WriteInt32(ByteSink& out, std::int32_t signed_value) {
  const auto value = static_cast<std::uint32_t>(signed_value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out.Write(bytes);
}

}  // namespace

void MemorySpool::Write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MemorySpool::CopyTo(ByteSink& out) { out.Write(bytes_); }

PackageWriter::PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool,
                             int level, NameChecks checks)
    : stub_(stub), trailer_(std::move(trailer)), spool_(spool), level_(level), checks_(checks) {
  if (level < 0 || level > 9) {
    throw std::invalid_argument("compression level " + std::to_string(level) +
                                " is not between 0 and 9");
  }
  EncodeTrailer(trailer_);  // throws for a text over 255 bytes, naming the field
  if (const auto problem = FolderProblem(trailer_.Folder); problem && checks_ == NameChecks::kAll) {
    throw std::invalid_argument("Folder " + Quoted(trailer_.Folder) + " " + *problem);
  }
  CheckSize(0);
}

std::uint64_t PackageWriter::FileSize() const {
  return stub_.Size() + kListLengthSize + list_size_ + spooled_size_ + kTrailerSize;
}

void PackageWriter::CheckSize(std::uint64_t pending) const {
  if (FileSize() + pending > kMaxPackageFileSize) throw TooLarge();
}

void PackageWriter::AddEntry(const std::string& entry_name, const ByteSource& content) {
  BeginEntry(entry_name);
  CompressEntry(content, level_, EntrySink());
  EndEntry();
}

void PackageWriter::BeginEntry(const std::string& entry_name) {
  if (const auto problem = EntryNameProblem(entry_name); problem && checks_ == NameChecks::kAll) {
    throw std::invalid_argument("EntryName " + Quoted(entry_name) + " " + *problem);
  }
  // The entry's line and bytes so far only grow, so a file already too large is refused
  // at once, before the rest of the content is read.
  CheckSize(LineSize(entry_name, 0));
  open_name_ = entry_name;
  open_size_ = 0;
}

ByteSink& PackageWriter::EntrySink() { return entry_sink_; }

void PackageWriter::OpenEntrySink::Write(std::span<const std::uint8_t> bytes) {
  writer_.open_size_ += bytes.size();
  writer_.CheckSize(LineSize(writer_.open_name_, writer_.open_size_) + writer_.open_size_);
  writer_.spool_.Write(bytes);
}

void PackageWriter::EndEntry() {
  // CheckSize bounds the whole file below 2^31, so the size fits an int32.
  const ListEntry entry{open_name_, static_cast<std::int32_t>(open_size_)};
  list_size_ += LineSize(open_name_, open_size_);
  spooled_size_ += open_size_;
  entries_.push_back(entry);
}

void PackageWriter::Finish(ByteSink& out) {
  if (entries_.empty() && checks_ == NameChecks::kAll)
    throw std::invalid_argument("a package holds at least one entry");
  trailer_.DataOffset = static_cast<std::int32_t>(stub_.Size());

  std::vector<std::uint8_t> buffer(kReadChunk);
  ReadInChunks(stub_, buffer, [&](std::span<const std::uint8_t> chunk) { out.Write(chunk); });
  const std::string list_text = BuildListText(entries_);
  WriteInt32(out, static_cast<std::int32_t>(list_text.size()));
  out.Write(std::span(reinterpret_cast<const std::uint8_t*>(list_text.data()), list_text.size()));
  spool_.CopyTo(out);
  out.Write(EncodeTrailer(trailer_));
}

std::uint64_t CompressEntry(const ByteSource& content, int level, ByteSink& out,
                            const std::function<void(std::uint64_t bytes)>& read) {
  std::uint64_t compressed = 0;
  EntryDeflater deflater(level);
  const EntryDeflater::Sink to_out = [&](std::span<const std::uint8_t> bytes) {
    compressed += bytes.size();
    out.Write(bytes);
  };
  std::vector<std::uint8_t> buffer(kReadChunk);
  ReadInChunks(content, buffer, [&](std::span<const std::uint8_t> chunk) {
    deflater.Feed(chunk, to_out);
    if (read) read(chunk.size());
  });
  deflater.Finish(to_out);
  return compressed;
}

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// The counts behind WriteProgress, shared by the threads that compress.
struct Tally {
  std::atomic<std::uint64_t> in{0}, out{0};
  std::size_t files_done = 0;
};

class ProgressReport {
 public:
  ProgressReport(const WriterInput& input, const Tally& tally) : input_(input), tally_(tally) {}
  void Now() {
    if (!input_.progress) return;
    input_.progress({tally_.files_done, input_.files.size(), tally_.in.load(), tally_.out.load()});
    last_ = std::chrono::steady_clock::now();
  }
  void IfDue() {
    if (input_.progress && std::chrono::steady_clock::now() - last_ >= kProgressEvery) Now();
  }

 private:
  const WriterInput& input_;
  const Tally& tally_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Passes bytes on and counts them.
class CountingSink : public ByteSink {
 public:
  CountingSink(ByteSink& next, std::atomic<std::uint64_t>& count) : next_(next), count_(count) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    count_ += bytes.size();
    next_.Write(bytes);
  }

 private:
  ByteSink& next_;
  std::atomic<std::uint64_t>& count_;
};

// One entry after the other on the calling thread, straight into the package's spool.
void CompressInTurn(const WriterInput& input, PackageWriter& writer) {
  Tally tally;
  ProgressReport report(input, tally);
  for (const auto& [entry_name, source_path] : input.files) {
    writer.BeginEntry(entry_name);
    CountingSink out(writer.EntrySink(), tally.out);
    CompressEntry(FileSource(source_path), input.level, out, [&](std::uint64_t bytes) {
      tally.in += bytes;
      report.IfDue();
    });
    writer.EndEntry();
    ++tally.files_done;
    report.Now();
  }
}

// An entry's compressed bytes on their way into the package: held (in memory, then in an
// overflow spool) while entries before it are still being written, then handed straight
// on as they come.
class EntryPipe : public ByteSink {
 public:
  explicit EntryPipe(const WriterInput& input) : input_(input) {}

  void Write(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(mutex_);
    if (direct_ != nullptr) return direct_->Write(bytes);
    if (!overflow_ && input_.make_overflow_spool && held_.size() + bytes.size() > kHeldInMemory) {
      overflow_ = input_.make_overflow_spool();
      overflow_->Write(held_);
      std::vector<std::uint8_t>().swap(held_);
    }
    if (overflow_) return overflow_->Write(bytes);
    held_.insert(held_.end(), bytes.begin(), bytes.end());
  }

  // The entry's turn has come: what was held goes to `sink`, and so does every later byte.
  void Attach(ByteSink& sink) {
    const std::lock_guard lock(mutex_);
    if (overflow_)
      overflow_->CopyTo(sink);
    else if (!held_.empty())
      sink.Write(held_);
    overflow_.reset();
    std::vector<std::uint8_t>().swap(held_);
    direct_ = &sink;
  }

 private:
  const WriterInput& input_;
  std::mutex mutex_;
  ByteSink* direct_ = nullptr;
  std::vector<std::uint8_t> held_;
  std::unique_ptr<EntrySpool> overflow_;
};

// Thrown inside a worker told to stop; never leaves this file.
struct Stopped {};

// Entries compressed on `threads` threads, taken up in list order and added to the
// writer in list order. The calling thread does all the writer's bookkeeping; the
// workers only compress, and only the entry whose turn it is writes into the spool.
class ParallelCompression {
 public:
  explicit ParallelCompression(const WriterInput& input)
      : input_(input),
        window_(2 * static_cast<std::size_t>(input.threads)),
        report_(input, tally_) {
    for (std::size_t i = 0; i < input.files.size(); ++i)
      slots_.push_back({std::make_unique<EntryPipe>(input), false, nullptr});
    const auto count = std::min<std::size_t>(input.threads, input.files.size());
    try {
      for (std::size_t t = 0; t < count; ++t) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      StopWorkers();  // a thread that could not start: the destructor will not run
      throw;
    }
  }

  ~ParallelCompression() { StopWorkers(); }

  ParallelCompression(const ParallelCompression&) = delete;
  ParallelCompression& operator=(const ParallelCompression&) = delete;

  void Run(PackageWriter& writer) {
    written_ = writer.FileSize();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      writer.BeginEntry(input_.files[i].first);
      slots_[i].pipe->Attach(writer.EntrySink());
      MakeHead(i);
      if (const std::exception_ptr error = WaitUntilDone(i)) std::rethrow_exception(error);
      writer.EndEntry();
      slots_[i].pipe.reset();
      written_ = writer.FileSize();
      ++tally_.files_done;
      report_.Now();
    }
  }

 private:
  struct Slot {
    std::unique_ptr<EntryPipe> pipe;
    bool done;
    std::exception_ptr error;
  };

  // Stops the workers (at their next piece) and waits for them, however Run ended.
  void StopWorkers() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void MakeHead(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      head_ = index;
    }
    changed_.notify_all();
  }

  std::exception_ptr WaitUntilDone(std::size_t index) {
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, kProgressEvery, [&] { return slots_[index].done; })) {
      lock.unlock();
      report_.IfDue();
      lock.lock();
    }
    return slots_[index].error;
  }

  // A worker: takes the next entry while the window allows, until none is left.
  void Work() {
    for (;;) {
      std::size_t index = 0;
      EntryPipe* pipe = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ >= slots_.size() || CanStart(next_); });
        if (stop_ || next_ >= slots_.size()) return;
        index = next_++;
        pipe = slots_[index].pipe.get();
      }
      std::exception_ptr error;
      try {
        Compress(index, *pipe);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex_);
        slots_[index].done = true;
        slots_[index].error = error;
        if (error) first_failed_ = std::min(first_failed_, index);
      }
      changed_.notify_all();
    }
  }

  // Called with mutex_ held.
  bool CanStart(std::size_t index) const {
    return index < head_ + window_ && index < first_failed_;
  }

  // An entry's bytes on the worker's side: counted, size-checked, then into its pipe.
  class WorkerSink : public ByteSink {
   public:
    WorkerSink(ParallelCompression& owner, std::size_t index, EntryPipe& pipe)
        : owner_(owner), name_(owner.input_.files[index].first), pipe_(pipe) {}
    void Write(std::span<const std::uint8_t> bytes) override {
      owner_.StopIfAsked();
      made_ += bytes.size();
      owner_.tally_.out += bytes.size();
      // Ahead of its turn the writer cannot check the entry yet, but the file written so
      // far plus this entry alone is a lower bound: an entry that cannot fit stops at
      // once instead of filling its overflow spool first.
      if (owner_.written_.load() + LineSize(name_, made_) + made_ > kMaxPackageFileSize)
        throw TooLarge();
      pipe_.Write(bytes);
    }

   private:
    ParallelCompression& owner_;
    const std::string& name_;
    EntryPipe& pipe_;
    std::uint64_t made_ = 0;
  };

  void Compress(std::size_t index, EntryPipe& pipe) {
    WorkerSink out(*this, index, pipe);
    CompressEntry(FileSource(input_.files[index].second), input_.level, out,
                  [this](std::uint64_t bytes) {
                    StopIfAsked();
                    tally_.in += bytes;
                  });
  }

  void StopIfAsked() const {
    if (stop_) throw Stopped{};
  }

  const WriterInput& input_;
  const std::size_t window_;  // entries in flight at most, the head included
  Tally tally_;
  ProgressReport report_;
  std::atomic<std::uint64_t> written_{0};  // the writer's FileSize() after the last entry

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t head_ = 0;  // the entry whose turn it is
  std::size_t next_ = 0;  // the next entry a worker takes up
  std::size_t first_failed_ = SIZE_MAX;
  std::atomic<bool> stop_{false};  // set under mutex_, read anywhere
  std::vector<std::thread> workers_;
};

}  // namespace

void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out) {
  const FileSource stub(input.stub_path);
  PackageWriter writer(stub, input.trailer, spool, input.level);
  if (input.threads > 1 && input.files.size() > 1) {
    ParallelCompression(input).Run(writer);
  } else {
    CompressInTurn(input, writer);
  }
  writer.Finish(out);
}

std::vector<std::uint8_t> BuildPackage(
    std::span<const std::uint8_t> stub, const PackageTrailer& trailer,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files, int level) {
  const MemorySource stub_source(stub);
  MemorySpool spool;
  PackageWriter writer(stub_source, trailer, spool, level, NameChecks::kNone);
  for (const auto& [entry_name, content] : files)
    writer.AddEntry(entry_name, MemorySource(content));
  std::vector<std::uint8_t> package;
  VectorSink out(package);
  writer.Finish(out);
  return package;
}

}  // namespace addon
