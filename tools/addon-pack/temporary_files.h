// The temporary files addon-pack has on disk right now, so that an interruption (Ctrl-C,
// a terminating signal, a closed console) removes them before the program ends.
#pragma once

#include <filesystem>

#include "tools/addon-pack/stop_request.h"

namespace addon::pack {

// Keeps `path` on the list of files an interruption removes, for the lifetime of this
// object. Make it before the file is created and drop it after the file is gone or renamed.
class TemporaryFileMark {
 public:
  explicit TemporaryFileMark(std::filesystem::path path);
  ~TemporaryFileMark();
  TemporaryFileMark(const TemporaryFileMark&) = delete;
  TemporaryFileMark& operator=(const TemporaryFileMark&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int slot_;
};

// Removes every marked file. Safe in a POSIX signal handler (unlink only, no allocation).
void RemoveMarkedFiles();

// True while at least one file is marked.
bool AnyFileMarked();

// The stop request of the console's build: the interrupt handler on Windows, whose
// console handler runs on a thread of its own, requests it and lets the packing thread
// unwind (closing its files so they can be removed) before the process ends. The console's
// commands pass it to the build they run; it lives as long as the process.
StopRequest& ConsoleStopRequest();

// Installs the handlers: SIGINT, SIGTERM and SIGHUP on POSIX (exit 128 + the signal's
// number, so 130 for SIGINT), Ctrl-C, Ctrl-Break and console close on Windows (130, 130,
// 129). Each says "addon-pack: interrupted" on stderr (SayInterrupted). A signal ignored
// when the program started stays ignored.
void RemoveTemporaryFilesOnInterrupt();

}  // namespace addon::pack
