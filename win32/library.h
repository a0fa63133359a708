// A dynamic library loaded by path, and typed look-ups of its exports by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win32/scoped_handle.h"

namespace win32 {

// The destructor hands FreeLibrary whatever the load gave, null included, so every load attempt
// is matched by exactly one release; a moved-from Library releases nothing.
class Library {   // owns an HMODULE; FreeLibrary in destructor (FreeLibrary(nullptr) is harmless); move-only
 public:
  // LoadLibraryExW(path, flags 0): a library by its full path, whatever the ANSI code page
  // can name; its own imports come from the process's DLL search. A failed load gives an
  // unloaded Library (no throw) that keeps the system's error code.
  static Library Load(const std::u16string& path);
  // A library of Windows' own by file name, from the system folder alone
  // (LOAD_LIBRARY_SEARCH_SYSTEM32; by its full path in the system folder where Windows lacks
  // that flag), so no copy planted beside the program or in the current folder is loaded.
  static Library LoadFromSystem(const std::u16string& file_name);
  // Gives up the release: the library stays loaded for the rest of the process.
  void Keep() &&;
  bool loaded() const;
  // GetLastError() of a failed load; 0 when the library loaded.
  std::uint32_t load_error() const { return load_error_; }

  // GetProcAddress by exact export NAME (never an ordinal), cast to the declared type; nullptr when absent.
  template <class Fn> Fn* Find(const char* export_name) const {
    return reinterpret_cast<Fn*>(FindExport(export_name));
  }
  // The untyped look-up behind Find; nullptr when absent or nothing is loaded.
  void* FindExport(const char* export_name) const;

 private:
  // The handle is a load attempt: the HMODULE it gave, null when the load failed, and
  // nothing (no attempt to release) once moved from.
  struct LoadTraits {
    using Handle = std::optional<void*>;
    static Handle Invalid() noexcept { return std::nullopt; }
    static void Close(Handle module) noexcept;  // FreeLibrary(*module)
  };

  explicit Library(void* module, std::uint32_t load_error = 0);
  void* module() const;  // null when the load failed or after a move
  ScopedHandle<LoadTraits> load_;
  std::uint32_t load_error_ = 0;
};

// An export of a library the process has loaded already (kernel32, or one kept loaded),
// by exact name and cast to the declared type; nullptr when the library is not loaded or
// lacks the export. Loads nothing and releases nothing.
void* LoadedLibraryExport(const char16_t* library, const char* export_name);
template <class Fn> Fn* LoadedLibraryFunction(const char16_t* library, const char* export_name) {
  return reinterpret_cast<Fn*>(LoadedLibraryExport(library, export_name));
}

}  // namespace win32
