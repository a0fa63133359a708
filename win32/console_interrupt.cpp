// The console control handler behind OnConsoleInterrupt.
#include "win32/console_interrupt.h"

#include "win32/windows_api.h"

namespace win32 {
namespace {

void (*g_stop)(int) = nullptr;

BOOL WINAPI OnControl(DWORD event) {
  const int exit_code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129;
  g_stop(exit_code);
  // TerminateProcess, not ExitProcess: the other threads may hold locks that DLL detach
  // routines would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  return TRUE;
}

}  // namespace

void OnConsoleInterrupt(void (*stop)(int exit_code)) {
  g_stop = stop;
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

void WaitUntil(bool (*done)()) {
  // A closed console gives its handlers 5 seconds.
  for (int i = 0; i < 40 && !done(); ++i) Sleep(100);
}

}  // namespace win32
