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

}  // namespace

ProgressLine::ProgressLine() : shown_(StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
  if (drawn_) std::cerr << "\n" << std::flush;
}

void ProgressLine::Draw(const WriteProgress& p) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[160];
  std::snprintf(line, sizeof line, "\r%zu/%zu files, %.1f MB in, %.1f MB out, %.1f MB/s   ",
                p.files_done, p.files_total, p.bytes_in / 1e6, p.bytes_out / 1e6,
                seconds > 0 ? p.bytes_in / 1e6 / seconds : 0.0);
  std::cerr << line << std::flush;
  drawn_ = true;
}

}  // namespace addon::pack
