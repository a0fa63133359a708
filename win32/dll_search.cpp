// The process's DLL search: restricted at start, widened by one folder around a load.
#include "win32/dll_search.h"

#include <string_view>

#include "win32/library.h"
#include "win32/windows_api.h"

namespace win32 {
namespace {

// The search flags and entry points as Windows 8 defines them; looked up at run time.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD kSearchUserDirs = 0x00000400;  // LOAD_LIBRARY_SEARCH_USER_DIRS
using SetDefaultDllDirectoriesFn = BOOL WINAPI(DWORD flags);
using AddDllDirectoryFn = void* WINAPI(const wchar_t* folder);
using RemoveDllDirectoryFn = BOOL WINAPI(void* cookie);

// kernel32 is in every process: looking up its exports loads nothing.
template <class Fn>
Fn* Kernel32Function(const char* name) { return LoadedLibraryFunction<Fn>(u"kernel32.dll", name); }

}  // namespace

void RestrictDllSearch() {
  if (auto* set_default = Kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
    if (set_default(kSearchSystem32 | kSearchUserDirs)) return;
  }
  SetDllDirectoryA("");
}

DependencyFolder::DependencyFolder(const std::u16string& library_path) : cookie_(nullptr) {
  const std::u16string::size_type separator = library_path.find_last_of(u'\\');
  auto* add = Kernel32Function<AddDllDirectoryFn>("AddDllDirectory");
  if (separator == std::u16string::npos || add == nullptr) return;
  cookie_ = add(addon::WideChars(library_path.substr(0, separator)));
}

DependencyFolder::~DependencyFolder() {
  if (cookie_ == nullptr) return;
  if (auto* remove = Kernel32Function<RemoveDllDirectoryFn>("RemoveDllDirectory")) remove(cookie_);
}

}  // namespace win32
