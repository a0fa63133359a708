// A dynamic library loaded by path, and typed look-ups of its exports by name.
#pragma once

#include <string>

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

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

 private:
  explicit Library(void* module);
  void Release();
  void* module_;  // HMODULE; null when the load failed
  bool owns_;     // false once moved from
};

}  // namespace win32
