// Ctrl-C, Ctrl-Break and a closed console, handed to a function of the program.
#pragma once

namespace win32 {

// Calls `stop` with the exit code of the event (130 for Ctrl-C and Ctrl-Break, 129 for a
// closed console, logoff or shutdown) on the handler's thread, then ends the process with
// that code.
void OnConsoleInterrupt(void (*stop)(int exit_code));

// Waits until `done` returns true, for at most the few seconds Windows grants a console
// handler before it ends the process itself.
void WaitUntil(bool (*done)());

}  // namespace win32
