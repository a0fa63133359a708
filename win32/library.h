// A dynamic library loaded by path, and typed look-ups of its exports by name.
#pragma once

#include <optional>
#include <string>

#include "win32/scoped_handle.h"

namespace win32 {

// The destructor hands FreeLibrary whatever the load gave, null included, so every load attempt
// is matched by exactly one release; a moved-from Library releases nothing.
class Library {   // owns an HMODULE; FreeLibrary in destructor (FreeLibrary(nullptr) is harmless); move-only
 public:
  static Library Load(const std::string& path);   // LoadLibraryA(path); a failed load gives an unloaded Library (no throw)
  bool loaded() const;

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

  explicit Library(void* module);
  void* module() const;  // null when the load failed or after a move
  ScopedHandle<LoadTraits> load_;
};

}  // namespace win32
