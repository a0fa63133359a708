// Text between the encodings the programs meet: UTF-8 (command lines, messages, names on
// Linux), UTF-16 (Windows' wide calls), UTF-32 (one character a unit, for the name rules),
// and Windows' ANSI code pages, which only the platform's own converter knows whole: glibc's
// iconv on Linux, the win32 layer's MultiByteToWideChar and WideCharToMultiByte on Windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace addon {

// Whole UTF-8 text as code points; nullopt when it is not valid UTF-8 (also for encoded
// surrogates and overlong forms).
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);
// The same for text that may be damaged: each ill-formed part (the longest start of a
// sequence that could still have been a character, else one byte) is read as one U+FFFD,
// as Unicode recommends, and the characters around it are kept.
std::u32string DecodeUtf8Replacing(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);
// UTF-16 as UTF-8, as DecodeUtf16 reads it.
std::string EncodeUtf8(std::u16string_view text);
// The same in double quotes, as messages name a Windows path: "C:\Users\...".
std::string QuotedUtf8(std::u16string_view text);

// UTF-16 as code points. Windows' names need not be well-formed UTF-16, so a surrogate
// without its partner is read as U+FFFD, as the system's own conversion to UTF-8 does.
std::u32string DecodeUtf16(std::u16string_view text);
std::u16string EncodeUtf16(std::u32string_view text);

// One ANSI code page as the platform converts it.
class CodePageConverter {
 public:
  // Throws std::runtime_error when the system cannot convert `code_page`.
  explicit CodePageConverter(unsigned code_page);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // `c` in the code page, or nullopt when the code page has no such character (never a
  // look-alike stand-in).
  std::optional<std::string> Encode(char32_t c) const;
  // Bytes of the code page as Unicode, or nullopt when they are no text of it.
  std::optional<std::u32string> Decode(std::string_view bytes) const;

 private:
  struct System;
  std::unique_ptr<System> system_;
};

// `text` in the terminal's encoding: on Linux the locale's (LC_ALL, LC_CTYPE, LANG), on
// Windows UTF-8, which a program sets its console to with win32::Utf8Console. A character
// the encoding lacks is written as \u+XXXX.
std::string ForTerminal(std::u32string_view text);

}  // namespace addon
