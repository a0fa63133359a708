// Windows' path rules as pure text: which paths from outside the package (registry values)
// are full, and the rules the installer applies to its UTF-16 paths: where a path's folder
// part ends, the length a path may have, the extended-length form, and the names of an
// entry's temporary files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace addon {

// A full Windows path: a drive letter, ':' and a separator ("C:\..."), or a UNC share
// ("\\server\share", both names non-empty, then nothing or a separator and more). '\' and
// '/' both count as separators, as they do for Windows. Not full: a relative path
// ("Orvalin"), a drive-relative one ("C:Orvalin", taken from that drive's current folder),
// one rooted on the current drive ("\Orvalin"), and device or verbatim paths ("\\.\...",
// "\\?\..."), which skip Windows' own path rules. The same rule for ANSI bytes and UTF-16.
bool IsFullWindowsPath(std::string_view path);
bool IsFullWindowsPath(std::u16string_view path);

// MAX_PATH: a path Windows' ordinary calls take, terminating zero included.
inline constexpr std::size_t kMaxPath = 260;

// `path` without one trailing '\', if it has one.
std::u16string WithoutTrailingBackslash(std::u16string_view path);

// The folder part of a path: everything up to and including its last '\' or ':' (empty
// when there is neither).
std::u16string_view ParentPart(std::u16string_view path);

// Whether a full path stays within MAX_PATH, so every ordinary Windows call (and so the
// host, which is not long-path aware) can open it.
bool FitsMaxPath(std::u16string_view full_path);

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share...") of a full path that
// is already in its final form (as GetFullPathNameW gives it): Windows takes it as it
// stands, with no MAX_PATH limit, so a temporary name beside a target that fits, or a
// folder of up to MAX_PATH characters, can always be made.
std::u16string ExtendedLengthForm(std::u16string_view full_path);

// The name of an entry's temporary file: "~addon-install.<attempt>.part".
std::u16string TemporaryName(unsigned attempt);

}  // namespace addon
