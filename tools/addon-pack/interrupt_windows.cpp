// RemoveTemporaryFilesOnInterrupt on Windows: the console handler runs on a thread of its
// own while the packing thread still holds its files open (and Windows removes no open
// file), so it asks that thread to stop, waits for the files to go, says so on stderr,
// then ends the process.
#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/temporary_files.h"
#include "win32/console_interrupt.h"

namespace addon::pack {
namespace {

void Stop(int exit_code) {
  ConsoleStopRequest().Request(exit_code);
  win32::WaitUntil([] { return !AnyFileMarked(); });
  RemoveMarkedFiles();  // whatever did not go in time
  SayInterrupted();
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() { win32::OnConsoleInterrupt(&Stop); }

}  // namespace addon::pack
