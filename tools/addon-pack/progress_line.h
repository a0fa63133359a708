// The progress line `addon-pack create` shows on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "packing/write_progress.h"

namespace addon::pack {

// One line on the terminal, rewritten in place: percentage, files done, bytes in and out,
// rate and time left. Only when stderr is a terminal; a log or a pipe gets nothing.
class ProgressLine {
 public:
  // `input_bytes`: the content of all files, what 100% means. `wanted`: false for -q, -v.
  ProgressLine(std::uint64_t input_bytes, bool wanted);
  ~ProgressLine();  // ends a drawn line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void Draw(const WriteProgress& p);

 private:
  std::uint64_t input_bytes_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The text of the line (without its leading '\r'), for `seconds` since the start.
std::string ProgressText(const WriteProgress& p, std::uint64_t input_bytes, double seconds);

}  // namespace addon::pack
