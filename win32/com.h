// COM for the program's one thread.
#pragma once

namespace win32 {

// No RAII on purpose: after an error escapes the run, CoUninitialize must not run.
void ComInitialize();    // CoInitialize(nullptr); result ignored
void ComUninitialize();  // CoUninitialize()

}  // namespace win32
