// COM for the program's one thread.
#pragma once

namespace win32 {

// ole32 is loaded at run time from the system folder, after the DLL search is restricted:
// as a static import it would be resolved before main(), with its own imports, and those
// are looked for beside the program first. It stays loaded to the end of the process.
// No RAII on purpose: after an error escapes the run, CoUninitialize must not run.
void ComInitialize();    // CoInitialize(nullptr); result ignored (nothing when ole32 does not load)
void ComUninitialize();  // CoUninitialize(), when ComInitialize loaded ole32

}  // namespace win32
