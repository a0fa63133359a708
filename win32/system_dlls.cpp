// Windows' own libraries loaded at first use from the system folder, and their functions
// looked up by name once.
#include "win32/system_dlls.h"

#include <stdexcept>
#include <string>

#include "text/text.h"
#include "win32/library.h"

namespace win32::sys {
namespace {

// `name` of the system's `library`, loaded from System32 unless the process has it already
// (loaded from there: the search is restricted before any of these is called).
template <class Fn>
Fn& SystemFunction(const char16_t* library, const char* name) {
  // This path takes no reference of its own: the address stays good only while whoever loaded the
  // library keeps it. A loaded library that lacks the export also falls through to the load below.
  if (void* loaded = LoadedLibraryExport(library, name)) return *reinterpret_cast<Fn*>(loaded);
  Library system = Library::LoadFromSystem(library);
  void* found = system.FindExport(name);
  // One test covers two failures, since FindExport also gives nullptr when the load failed. On the
  // throw, the destructor of `system` releases whatever was loaded.
  if (found == nullptr) {
    throw std::runtime_error(std::string(name) + " is missing from the system's " + addon::EncodeUtf8(library));
  }
  // Without this, the destructor would release the library on return and could leave the reference
  // pointing at unmapped code. It must follow FindExport, because Keep empties the handle.
  std::move(system).Keep();
  return *reinterpret_cast<Fn*>(found);
}

}  // namespace

LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
  // The static reference is bound on the first call and reused afterwards. If SystemFunction
  // throws, it stays unbound and the next call looks again. decltype takes only the signature from
  // the system header, so it creates no import. The other wrappers work the same way.
  static auto& call = SystemFunction<decltype(::CommandLineToArgvW)>(u"shell32.dll", "CommandLineToArgvW");
  return call(command_line, count);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT chars) {
  static auto& call = SystemFunction<decltype(::DragQueryFileW)>(u"shell32.dll", "DragQueryFileW");
  return call(drop, index, file, chars);
}

void DragFinish(HDROP drop) {
  static auto& call = SystemFunction<decltype(::DragFinish)>(u"shell32.dll", "DragFinish");
  call(drop);
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show) {
  static auto& call = SystemFunction<decltype(::ShellExecuteW)>(u"shell32.dll", "ShellExecuteW");
  return call(owner, verb, file, parameters, folder, show);
}

// The caller frees the string put in *path with CoTaskMemFree, which comes from ole32 rather than
// shell32.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
  static auto& call = SystemFunction<decltype(::SHGetKnownFolderPath)>(u"shell32.dll", "SHGetKnownFolderPath");
  return call(id, flags, token, path);
}

HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
  static auto& call = SystemFunction<decltype(::CoInitializeEx)>(u"ole32.dll", "CoInitializeEx");
  return call(reserved, model);
}

// Balances one successful CoInitializeEx on the same thread, S_FALSE included.
void CoUninitialize() {
  static auto& call = SystemFunction<decltype(::CoUninitialize)>(u"ole32.dll", "CoUninitialize");
  call();
}

// The calling thread must have initialised COM first, as through CoInitializeEx above.
HRESULT CoCreateInstance(REFCLSID id, LPUNKNOWN outer, DWORD context, REFIID interface_id, LPVOID* object) {
  static auto& call = SystemFunction<decltype(::CoCreateInstance)>(u"ole32.dll", "CoCreateInstance");
  return call(id, outer, context, interface_id, object);
}

void CoTaskMemFree(LPVOID memory) {
  static auto& call = SystemFunction<decltype(::CoTaskMemFree)>(u"ole32.dll", "CoTaskMemFree");
  call(memory);
}

BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog) {
  static auto& call = SystemFunction<decltype(::GetOpenFileNameW)>(u"comdlg32.dll", "GetOpenFileNameW");
  return call(dialog);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW dialog) {
  // Once GetOpenFileNameW has loaded and kept comdlg32, this look-up ends at LoadedLibraryExport
  // without another load.
  static auto& call = SystemFunction<decltype(::GetSaveFileNameW)>(u"comdlg32.dll", "GetSaveFileNameW");
  return call(dialog);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  static auto& call = SystemFunction<decltype(::InitCommonControlsEx)>(u"comctl32.dll", "InitCommonControlsEx");
  return call(controls);
}

}  // namespace win32::sys
