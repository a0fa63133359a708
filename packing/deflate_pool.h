// The pool of the compression pipeline, pigz's way: a fixed number of threads that
// deflate queued jobs, the jobs of every entry of a package alike, each thread with zlib
// streams of its own that it keeps from job to job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "packing/deflate_job.h"

namespace addon {

class DeflatePool {
 public:
  // Starts `threads` threads that deflate at `level`. Throws std::invalid_argument for 0
  // threads or a level outside 0-9.
  DeflatePool(unsigned threads, int level);
  // Drops the jobs still queued and waits for those being deflated: a job handed to
  // Queue must outlive the pool, or be done.
  ~DeflatePool() { Stop(); }
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  // Hands `job` to the threads; a job that already failed (job.error) is done at once.
  void Queue(DeflateJob& job);

  // Waits until `job` is done, at most `most`; whether it is. Once it is, its output and
  // error may be read on this thread.
  bool WaitUntilDone(const DeflateJob& job, std::chrono::milliseconds most);

 private:
  void Work(int level);
  void Stop();

  std::mutex mutex_;
  std::condition_variable queued_;    // a job queued, or the pool stopping
  std::condition_variable finished_;  // a job done
  std::deque<DeflateJob*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace addon
