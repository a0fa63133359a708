// DeflatePool: threads that take the oldest queued job, deflate it without the lock and
// tell whoever waits.
#include "packing/deflate_pool.h"

#include <stdexcept>

namespace addon {

DeflatePool::DeflatePool(unsigned threads, int level) {
  if (threads == 0) throw std::invalid_argument("a deflate pool needs at least one thread");
  CheckCompressionLevel(level);
  // A thread that cannot start leaves the ones started before it to threads_, which stops
  // and joins them.
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this, level](std::stop_token stop) { Work(stop, level); });
}

DeflatePool::~DeflatePool() {
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  // Every thread is told before the first is joined, so none takes up more work.
  for (std::jthread& thread : threads_) thread.request_stop();
}

void DeflatePool::Queue(DeflateJob& job) {
  {
    const std::lock_guard lock(mutex_);
    job.done = job.error != nullptr;
    if (!job.done) queue_.push_back(&job);
  }
  queued_.notify_one();
}

bool DeflatePool::WaitUntilDone(const DeflateJob& job, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, most, [&] { return job.done; });
}

void DeflatePool::Work(std::stop_token stop, int level) {
  JobDeflater deflater(level);
  for (;;) {
    DeflateJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      if (!queued_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
      job = queue_.front();
      queue_.pop_front();
    }
    std::exception_ptr error;
    try {
      deflater.Deflate(*job);
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      job->error = error;
      job->done = true;
    }
    finished_.notify_all();
  }
}

}  // namespace addon
