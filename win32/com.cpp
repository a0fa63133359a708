// COM for the program's one thread, through ole32 loaded at run time.
#include "win32/com.h"

#include "win32/library.h"
#include "win32/windows_api.h"

namespace win32 {
namespace {

using CoInitializeFn = HRESULT WINAPI(void* reserved);
using CoUninitializeFn = void WINAPI();

}  // namespace

void ComInitialize() {
  Library ole32 = Library::LoadFromSystem(u"ole32.dll");
  if (auto* initialize = ole32.Find<CoInitializeFn>("CoInitialize")) (void)initialize(nullptr);
  std::move(ole32).Keep();
}

void ComUninitialize() {
  // ole32 was loaded by ComInitialize and kept.
  if (auto* uninitialize = LoadedLibraryFunction<CoUninitializeFn>(u"ole32.dll", "CoUninitialize")) uninitialize();
}

}  // namespace win32
