// Whether a path text from outside the package (a registry value) names one place on its
// own, with nothing taken from the current folder, the current drive or a search path.
#pragma once

#include <string_view>

namespace addon {

// A full Windows path: a drive letter, ':' and a separator ("C:\..."), or a UNC share
// ("\\server\share", both names non-empty, then nothing or a separator and more). '\' and
// '/' both count as separators, as they do for Windows. Not full: a relative path
// ("Orvalin"), a drive-relative one ("C:Orvalin", taken from that drive's current folder),
// one rooted on the current drive ("\Orvalin"), and device or verbatim paths ("\\.\...",
// "\\?\..."), which skip Windows' own path rules.
bool IsFullWindowsPath(std::string_view path);

}  // namespace addon
