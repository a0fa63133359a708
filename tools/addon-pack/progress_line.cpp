// The progress line on stderr, drawn only when stderr is a terminal.
#include "tools/addon-pack/progress_line.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace addon::pack {
namespace {

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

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
  char line[200];
  std::snprintf(line, sizeof line,
                "%3d%% %zu/%zu files, %.1f of %.1f MB in, %.1f MB out, %.1f MB/s, %s left   ",
                static_cast<int>(done * 100), p.files_done, p.files_total, p.bytes_in / 1e6,
                input_bytes / 1e6, p.bytes_out / 1e6, rate / 1e6, Duration(left).c_str());
  return line;
}

ProgressLine::ProgressLine(std::uint64_t input_bytes, bool wanted)
    : input_bytes_(input_bytes), shown_(wanted && StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
  if (drawn_) std::cerr << "\n" << std::flush;
}

void ProgressLine::Draw(const WriteProgress& p) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::cerr << "\r" << ProgressText(p, input_bytes_, seconds) << std::flush;
  drawn_ = true;
}

}  // namespace addon::pack
