// A dynamic library loaded by path, released on every way out.
#include "win32/library.h"

#include <utility>

#include "win32/windows_api.h"

namespace win32 {

Library::Library(void* module) : module_(module), owns_(true) {}

Library Library::Load(const std::string& path) { return Library(LoadLibraryA(path.c_str())); }

bool Library::loaded() const { return module_ != nullptr; }

void* Library::FindExport(const char* export_name) const {
  if (module_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), export_name));
}

void Library::Release() {
  if (owns_) FreeLibrary(static_cast<HMODULE>(module_));
  owns_ = false;
  module_ = nullptr;
}

Library::Library(Library&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), owns_(std::exchange(other.owns_, false)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Release();
    module_ = std::exchange(other.module_, nullptr);
    owns_ = std::exchange(other.owns_, false);
  }
  return *this;
}

Library::~Library() { Release(); }

}  // namespace win32
