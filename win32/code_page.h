// The system's code page conversions and its case-insensitive comparison of names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// WideCharToMultiByte into `code_page` without best-fit mapping; nullopt when some
// character has no counterpart there (the system would have written its default char).
std::optional<std::string> ToCodePage(unsigned code_page, std::wstring_view text);
// MultiByteToWideChar from `code_page`; nullopt when the bytes are no text of it.
std::optional<std::wstring> FromCodePage(unsigned code_page, std::string_view bytes);
// The system's ANSI code page (CP_ACP, MB_ERR_INVALID_CHARS) to UTF-16; nullopt when the
// bytes are no text of it (a lone lead byte, a byte the code page leaves undefined).
std::optional<std::u16string> FromAnsiCodePage(std::string_view bytes);
// UTF-16 to the system's ANSI code page (CP_ACP, no best-fit mapping); nullopt when some
// character has no counterpart there.
std::optional<std::string> ToAnsiCodePage(std::u16string_view text);
// True when the system can convert `code_page` (IsValidCodePage).
bool CanConvert(unsigned code_page);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(std::u16string_view text);

// CompareStringOrdinal ignoring case: how the file system matches names.
bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b);

// While it lives, the console (when there is one) shows output as UTF-8; its code page
// is given back afterwards.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned previous_;
};

}  // namespace win32
