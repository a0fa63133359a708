// Windows' own code page conversions, on UTF-16 as std::u16string: MultiByteToWideChar and
// WideCharToMultiByte. The text library's converter is made of them on Windows, and the
// win32 layer, above it, hands them on (win32/code_page.h). Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace addon {

// The system's ANSI code page (CP_ACP), wherever a code page is asked for.
inline constexpr unsigned kAnsiCodePage = 0;

// WideCharToMultiByte into `code_page` without best-fit mapping; nullopt when some
// character has no counterpart there (the system would have written its default char).
std::optional<std::string> ToCodePage(unsigned code_page, std::u16string_view text);
// MultiByteToWideChar from `code_page` (MB_ERR_INVALID_CHARS); nullopt when the bytes are
// no text of it (a lone lead byte, a byte the code page leaves undefined).
std::optional<std::u16string> FromCodePage(unsigned code_page, std::string_view bytes);
inline std::optional<std::u16string> FromAnsiCodePage(std::string_view bytes) {
  return FromCodePage(kAnsiCodePage, bytes);
}
inline std::optional<std::string> ToAnsiCodePage(std::u16string_view text) {
  return ToCodePage(kAnsiCodePage, text);
}
// True when the system can convert `code_page` (IsValidCodePage).
bool CanConvert(unsigned code_page);

}  // namespace addon
