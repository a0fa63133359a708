// The install report: after a successful install, hands the add-on's name, version and
// the user's locale to the host's log library (LogFile.dll), and its text helpers.
#pragma once

#include <string>

#include "package/addon_info.h"

namespace addon {

// Loads the host's log library from library_path, calls its exports "1", "3", "9", "4"
// and "2" by name with the add-on line (from `addon`: Name, Version, Kind), the lookup
// line and the locale line, and releases it on every way out. Shows nothing to the user.
// Returns without loading anything when library_path names no file (a folder does not
// count) or Name or Version is empty; a library that does not load or an absent export
// ends or shortens the sequence silently. A fault inside "4" is dropped. A fault inside
// "1", "3", "9" or "2" leaves as win32::StructuredException, after the release; so does one
// while the text "9" returned is copied (a bad address). A text from "9" without a
// terminating zero in its first 64 KiB leaves as std::runtime_error, also after the release.
// `library_path` is a full UTF-16 path, so a host in any folder is reached; `log_file_path`
// goes to the library as it stands, ANSI text.
// Returns "" when export "1" was called, else why the report was missed (no library file,
// no name or version, a library that does not load, with the system's reason, or one
// without "1"), naming the library, for a debugger.
std::string ReportInstall(const AddonInfo& addon, const std::u16string& library_path,
                          const std::string& log_file_path);

// The add-on's name as reported: its first byte upper-cased by the system's locale-aware
// 8-bit upper-casing, the rest unchanged; then, only when its Kind is exactly "element",
// every "element" (case-sensitive, left to right, non-overlapping) becomes "ad".
std::string MakeDisplayName(const AddonInfo& addon);

// The calling thread's country as "<abbreviated name>(<English name>)", e.g.
// "USA(United States)"; "" when anything fails. Never throws.
std::string GetLocaleText();

}  // namespace addon
