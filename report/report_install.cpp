// ReportInstall: the calls into the host's log library, in their fixed order.
#include "report/report_install.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "text/text.h"
#include "win32/dll_search.h"
#include "win32/error.h"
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

// The longest text "9" may return, its terminating zero included. A lookup line is a short
// text; without a zero by then the library is broken, and reading on would leave its memory.
constexpr std::uint32_t kLookupTextLimit = 64 * 1024;
constexpr std::uint32_t kNoTerminatingZero = kLookupTextLimit;

constexpr const char kReferrer[] = "Referer";
constexpr const char kDirectLookup[] = "Direct";
constexpr const char kLocalePrefix[] = "Locale:";


// Why there is nothing to report; "" when there is.
std::string NothingToReport(const AddonInfo& addon, const std::u16string& library_path) {
  if (!win32::IsFile(library_path))
    return win32::IsFolder(library_path) ? "the host's library " + QuotedUtf8(library_path) + " is a folder"
                                         : "there is no host library " + QuotedUtf8(library_path);
  if (addon.Name.empty()) return "the add-on has no name";
  if (addon.Version.empty()) return "the add-on has no version";
  return {};
}

std::string AddonLine(const AddonInfo& addon) {
  return MakeDisplayName(addon) + " plugin " + addon.Version;
}

// Calls "9" and copies its text into `copy` (kLookupTextLimit bytes), both inside one guarded
// call: a bad address, or a text that runs into unmapped memory, faults inside the call like
// any other fault of the library. Returns the text's length (0 for a null address), or
// kNoTerminatingZero. A fault jumps over this frame, so it holds nothing to destroy.
std::uint32_t __stdcall LookUpAndCopy(LookUpFn* look_up, const char* name, char* copy) {
  const char* text = look_up(name);
  if (text == nullptr) return 0;
  // memchr reads as if byte by byte and stops at the first zero, never past it.
  const void* end = std::memchr(text, '\0', kLookupTextLimit);
  if (end == nullptr) return kNoTerminatingZero;
  const auto length = static_cast<std::uint32_t>(static_cast<const char*>(end) - text);
  std::memcpy(copy, text, length);
  return length;
}

// The text "9" gives for the raw name, copied at once: it belongs to the library.
std::string LookupLine(const win32::Library& library, const AddonInfo& addon) {
  auto* look_up = library.Find<LookUpFn>(kLookUp);
  if (look_up == nullptr) return kDirectLookup;
  std::string copy(kLookupTextLimit, '\0');
  const std::uint32_t length = win32::CallGuarded(&LookUpAndCopy, look_up, addon.Name.c_str(), copy.data());
  if (length == kNoTerminatingZero)
    throw std::runtime_error("The text export \"9\" returned has no terminating zero in its first " +
                             std::to_string(kLookupTextLimit) + " bytes");
  copy.resize(length);
  return copy.empty() ? kDirectLookup : copy;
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

std::string ReportInstall(const AddonInfo& addon, const std::u16string& library_path,
                          const std::string& log_file_path) {
  if (std::string nothing = NothingToReport(addon, library_path); !nothing.empty()) return nothing;
  // Its dependencies come from its own folder, never from the installer's or the current one.
  const win32::DependencyFolder dependencies(library_path);
  // Released when this returns or a fault passes out of an export.
  const win32::Library library = win32::Library::Load(library_path);
  if (!library.loaded())
    return "the host's library " + QuotedUtf8(library_path) + " does not load: " +
           win32::SystemErrorText(library.load_error()) + " (error " + std::to_string(library.load_error()) + ")";
  auto* open_log = library.Find<OpenLogFn>(kOpenLog);
  if (open_log == nullptr) return "the host's library " + QuotedUtf8(library_path) + " has no export \"1\"";
  const std::string addon_line = AddonLine(addon);
  win32::CallGuarded(open_log, log_file_path.c_str(), kReferrer, addon_line.c_str());
  WriteLookupAndLocale(library, addon);
  SetOptions(library);
  CloseLog(library);
  return {};
}

}  // namespace addon
