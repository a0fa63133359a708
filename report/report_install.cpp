// ReportInstall: the calls into the host's log library, in their fixed order.
#include "report/report_install.h"

#include <cstdint>
#include <string>

#include "win32/dll_search.h"
#include "win32/file.h"
#include "win32/library.h"
#include "win32/seh_guard.h"

namespace addon {
namespace {

// The host's log library knows its exports only by these digit names; the type names are
// ours. Every export is __stdcall and takes 32-bit words; only "9"'s result is read.
using OpenLogFn = void __stdcall(const char* log_file_path, const char* referrer, const char* addon_line);
using WriteLineFn = void __stdcall(const char* line, std::uint32_t value);
using LookUpFn = const char* __stdcall(const char* name);
using SetOptionsFn = void __stdcall(std::uint32_t first, std::uint32_t second);
using CloseLogFn = void __stdcall(std::uint32_t value);

constexpr const char kOpenLog[] = "1";
constexpr const char kWriteLine[] = "3";
constexpr const char kLookUp[] = "9";
constexpr const char kSetOptions[] = "4";
constexpr const char kCloseLog[] = "2";

constexpr const char kReferrer[] = "Referer";
constexpr const char kDirectLookup[] = "Direct";
constexpr const char kLocalePrefix[] = "Locale:";

bool HasSomethingToReport(const AddonInfo& addon, const std::string& library_path) {
  return win32::IsFile(library_path) && !addon.Name.empty() && !addon.Version.empty();
}

std::string AddonLine(const AddonInfo& addon) {
  return MakeDisplayName(addon) + " plugin " + addon.Version;
}

// The text "9" gives for the raw name, copied at once: it belongs to the library.
std::string LookupLine(const win32::Library& library, const AddonInfo& addon) {
  auto* look_up = library.Find<LookUpFn>(kLookUp);
  if (look_up == nullptr) return kDirectLookup;
  const char* text = win32::CallGuarded(look_up, addon.Name.c_str());
  std::string line = text != nullptr ? text : "";
  return line.empty() ? kDirectLookup : line;
}

// "9" is looked up only here, right after "3" was found.
void WriteLookupAndLocale(const win32::Library& library, const AddonInfo& addon) {
  auto* write_line = library.Find<WriteLineFn>(kWriteLine);
  if (write_line == nullptr) return;
  const std::string lookup_line = LookupLine(library, addon);
  win32::CallGuarded(write_line, lookup_line.c_str(), 0);
  const std::string locale_line = kLocalePrefix + GetLocaleText();
  win32::CallGuarded(write_line, locale_line.c_str(), 0);
}

// The one call whose faults are not the installer's business: the sequence goes on.
void SetOptions(const win32::Library& library) {
  auto* set_options = library.Find<SetOptionsFn>(kSetOptions);
  if (set_options == nullptr) return;
  try {
    win32::CallGuarded(set_options, 1, 1);
  } catch (const win32::StructuredException&) {
  }
}

void CloseLog(const win32::Library& library) {
  auto* close_log = library.Find<CloseLogFn>(kCloseLog);
  if (close_log == nullptr) return;
  win32::CallGuarded(close_log, 0);
}

}  // namespace

void ReportInstall(const AddonInfo& addon, const std::string& library_path,
                   const std::string& log_file_path) {
  if (!HasSomethingToReport(addon, library_path)) return;
  // Its dependencies come from its own folder, never from the installer's or the current one.
  const win32::DependencyFolder dependencies(library_path);
  // Released when this returns or a fault passes out of an export.
  const win32::Library library = win32::Library::Load(library_path);
  if (!library.loaded()) return;
  auto* open_log = library.Find<OpenLogFn>(kOpenLog);
  if (open_log == nullptr) return;
  const std::string addon_line = AddonLine(addon);
  win32::CallGuarded(open_log, log_file_path.c_str(), kReferrer, addon_line.c_str());
  WriteLookupAndLocale(library, addon);
  SetOptions(library);
  CloseLog(library);
}

}  // namespace addon
