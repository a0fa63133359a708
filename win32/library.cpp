// A dynamic library loaded by path, released on every way out.
#include "win32/library.h"

#include "win32/windows_api.h"

namespace win32 {

void Library::LoadTraits::Close(Handle module) noexcept { FreeLibrary(static_cast<HMODULE>(*module)); }

Library::Library(void* module) : load_(module) {}

Library Library::Load(const std::string& path) { return Library(LoadLibraryA(path.c_str())); }

void* Library::module() const { return load_.get().value_or(nullptr); }

bool Library::loaded() const { return module() != nullptr; }

void* Library::FindExport(const char* export_name) const {
  if (module() == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module()), export_name));
}

}  // namespace win32
