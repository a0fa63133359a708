// ProgressReport: the tally handed on now, or when it is due.
#include "packing/write_progress.h"

namespace addon {

void ProgressReport::Now() {
  if (!callback_) return;
  callback_({tally_.files_done, files_total_, tally_.in, tally_.out});
  last_ = std::chrono::steady_clock::now();
}

void ProgressReport::IfDue() {
  if (callback_ && std::chrono::steady_clock::now() - last_ >= kProgressEvery) Now();
}

}  // namespace addon
