// One ANSI code page as the system converts it: iconv on Linux, WideCharToMultiByte and
// MultiByteToWideChar on Windows. The only part of the name encoding that differs between
// the two builds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace addon::pack {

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
// Windows UTF-8, which addon-pack sets its console to. A character the encoding lacks is
// written as \u+XXXX.
std::string ForTerminal(std::u32string_view text);

}  // namespace addon::pack
