// A request to stop one build. Whoever starts a build makes one and passes it through
// create's steps, which look at it at each file they check, at each block they compress
// and at each block of the spool's final copy; whoever may end that build early (the
// window's Cancel, the console's interrupt handler) requests it. A build that follows
// starts with a request of its own, so one build's stop never reaches another.
#pragma once

#include <atomic>

namespace addon::pack {

// Thrown by the packing flow when a stop was requested; RunAddonPack exits with its code.
struct Interrupted {
  int exit_code;
};

class StopRequest {
 public:
  // `exit_code`: what the stopped command exits with (never 0). Lock-free, so a signal
  // handler or another thread may call it while the build runs.
  void Request(int exit_code) noexcept { code_.store(exit_code); }
  // The requested exit code, 0 while none is.
  int Requested() const noexcept { return code_.load(); }
  void ThrowIfRequested() const {
    if (const int code = Requested()) throw Interrupted{code};
  }

 private:
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> code_{0};
};

}  // namespace addon::pack
