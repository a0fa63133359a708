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
  ~ProgressLine();  // ends a drawn line, unless an interruption did
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void Draw(const WriteProgress& p);

 private:
  std::uint64_t input_bytes_;
  bool shown_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Says "addon-pack: interrupted" on stderr on a line of its own, ending a progress line
// left open first, so the shell's "^C" and prompt do not land on it. Safe in a POSIX
// signal handler (write only). Says it once per run, however often it is called.
void SayInterrupted();

// The text of the line (without its leading '\r'), for `seconds` since the start.
std::string ProgressText(const WriteProgress& p, std::uint64_t input_bytes, double seconds);

}  // namespace addon::pack
