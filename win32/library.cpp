// A dynamic library loaded by path, released on every way out.
#include "win32/library.h"

#include "win32/windows_api.h"

namespace win32 {

// The dereference needs a value inside: ScopedHandle calls this only for a handle that differs
// from Invalid(), so never for an empty optional.
void Library::LoadTraits::Close(Handle module) noexcept { FreeLibrary(static_cast<HMODULE>(*module)); }

Library::Library(void* module, std::uint32_t load_error) : load_(module), load_error_(load_error) {}

Library Library::Load(const std::u16string& path) {
  HMODULE module = LoadLibraryExW(addon::WideChars(path), nullptr, 0);
  // The error code is read straight after the load, before another system call on this thread can
  // replace it.
  return Library(module, module == nullptr ? GetLastError() : 0);
}

Library Library::LoadFromSystem(const std::u16string& file_name) {
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32, Windows 8 and updated 7
  if (HMODULE module = LoadLibraryExW(addon::WideChars(file_name), nullptr, kSearchSystem32)) return Library(module);
  // Without the flag Windows answers ERROR_INVALID_PARAMETER: name the file in full instead.
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure and the size it needs when the buffer is too small,
  // so only a length below MAX_PATH describes real text. For "C:\Windows\system32" it is 19,
  // without the terminating zero.
  if (length == 0 || length >= MAX_PATH) return Library(nullptr);
  const std::u16string path = std::u16string(addon::Utf16({folder, length})) + u"\\" + file_name;
  return Library(LoadLibraryExW(addon::WideChars(path), nullptr, 0));
}

// Release() leaves nullopt behind, so the destructor finds nothing to close.
void Library::Keep() && { load_.Release(); }

void* Library::module() const { return load_.get().value_or(nullptr); }

bool Library::loaded() const { return module() != nullptr; }

namespace {

void* ExportOf(void* module, const char* export_name) {
  // A failed load and a library that GetModuleHandleW does not find both arrive here as null, and
  // both give a null export.
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), export_name));
}

}  // namespace

void* Library::FindExport(const char* export_name) const { return ExportOf(module(), export_name); }

void* LoadedLibraryExport(const char16_t* library, const char* export_name) {
  return ExportOf(GetModuleHandleW(addon::Wide(library).data()), export_name);
}

}  // namespace win32
