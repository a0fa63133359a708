// COM for the program's one thread.
#include "win32/com.h"

#include "win32/windows_api.h"
#include <objbase.h>

namespace win32 {

void ComInitialize() { (void)CoInitialize(nullptr); }

void ComUninitialize() { CoUninitialize(); }

}  // namespace win32
