// DeflatePool: threads that take the oldest queued job, deflate it without the lock and
// tell whoever waits.
#include "packing/deflate_pool.h"

#include <stdexcept>

namespace addon {

DeflatePool::DeflatePool(unsigned threads, int level) {
  if (threads == 0) throw std::invalid_argument("a deflate pool needs at least one thread");
  CheckCompressionLevel(level);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, level] { Work(level); });
  } catch (...) {
    Stop();  // a thread could not start, and the destructor will not run
    throw;
  }
}

// A plain flag under the lock, not std::jthread's stop token: waiting on that through
// condition_variable_any hangs now and then in the mingw-w64 build under Wine.
void DeflatePool::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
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

void DeflatePool::Work(int level) {
  JobDeflater deflater(level);
  for (;;) {
    DeflateJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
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
