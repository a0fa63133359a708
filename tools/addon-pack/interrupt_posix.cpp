// RemoveTemporaryFilesOnInterrupt on POSIX: the handler removes the marked files, says
// so on stderr and ends the process at once (unlink works on files still open).
#include <signal.h>
#include <unistd.h>

#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace {

extern "C" void OnTerminatingSignal(int signal_number) {
  RemoveMarkedFiles();
  SayInterrupted();
  _exit(128 + signal_number);
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old = {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // e.g. a background job of a shell
    struct sigaction action = {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace addon::pack
