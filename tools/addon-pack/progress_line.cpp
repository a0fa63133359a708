// The progress line on stderr, drawn only when stderr is a terminal.
#include "tools/addon-pack/progress_line.h"

#include "tools/addon-pack/amounts.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/addon-pack/platform.h"

namespace addon::pack {
namespace {

// Whether a progress line is on the terminal without its line end. An interruption's
// handler (a signal handler, or the console's handler thread on Windows) reads it.
std::atomic<bool> g_line_open{false};

// "1:02:03" or "2:03"; "?" before there is a rate to go by.
std::string Duration(double seconds) {
  if (!(seconds >= 0) || seconds > 1e7) return "?";
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string ProgressText(const WriteProgress& p, std::uint64_t input_bytes, double seconds) {
  const double done = input_bytes == 0 ? 1.0 : static_cast<double>(p.bytes_in) / input_bytes;
  const double rate = seconds > 0 ? p.bytes_in / seconds : 0.0;
  const double left = rate > 0 ? (static_cast<double>(input_bytes) - p.bytes_in) / rate : -1;
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(done * 100));
  return percent + std::to_string(p.files_done) + "/" + Counted(p.files_total, "file") + ", " +
         HumanSize(p.bytes_in) + " of " + HumanSize(input_bytes) + " in, " + HumanSize(p.bytes_out) +
         " out, " + HumanSize(static_cast<std::uint64_t>(rate)) + "/s, " + Duration(left) + " left   ";
}

ProgressLine::ProgressLine(std::uint64_t input_bytes, bool wanted)
    : input_bytes_(input_bytes), shown_(wanted && StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
  if (g_line_open.exchange(false)) std::cerr << "\n" << std::flush;
}

void ProgressLine::Draw(const WriteProgress& p) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::cerr << "\r" << ProgressText(p, input_bytes_, seconds) << std::flush;
  g_line_open = true;
}

void SayInterrupted() {
  // Once: on Windows both the console's handler and the stopped packing thread say it,
  // whichever gets there first before the process ends.
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  if (g_line_open.exchange(false)) WriteToStderr("\n");
  WriteToStderr("addon-pack: interrupted\n");
}

}  // namespace addon::pack
