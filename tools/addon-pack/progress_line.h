// The progress line `addon-pack create` shows on a terminal.
#pragma once

#include <chrono>

#include "package/write_progress.h"

namespace addon::pack {

// One line on the terminal, rewritten in place: files done, bytes in and out, rate.
// Only when stderr is a terminal; a log or a pipe gets nothing.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();  // ends a drawn line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void Draw(const WriteProgress& p);

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace addon::pack
