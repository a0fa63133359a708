// CompressInParallel: workers take up entries in list order within a window, each
// entry's bytes wait in its own pipe until its turn, and the calling thread alone keeps
// the writer's books.
#include "packing/parallel_compression.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "packing/entry_compression.h"
#include "package/file_io.h"
#include "packing/write_progress.h"

namespace addon {
namespace {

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
  ParallelCompression(const WriterInput& input, DeflatePool& pool)
      : input_(input),
        pool_(pool),
        window_(2 * static_cast<std::size_t>(input.threads)),
        report_(input.progress, input.files.size(), tally_) {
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
      const std::uint64_t at_least = owner_.written_.load() + EntryBytesInFile(name_, made_);
      if (at_least > kMaxPackageFileSize) throw PackageTooLarge(name_, at_least);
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
    CompressEntry(
        FileSource(input_.files[index].second), input_.level, out,
        [this](std::uint64_t bytes) {
          StopIfAsked();
          tally_.in += bytes;
        },
        input_.blocks, &pool_);
  }

  void StopIfAsked() const {
    if (stop_) throw Stopped{};
  }

  const WriterInput& input_;
  DeflatePool& pool_;
  const std::size_t window_;  // entries in flight at most, the head included
  ProgressTally tally_;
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

void CompressInParallel(const WriterInput& input, PackageWriter& writer, DeflatePool& pool) {
  ParallelCompression(input, pool).Run(writer);
}

}  // namespace addon
