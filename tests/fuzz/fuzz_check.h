// What every fuzz target uses to state a property: a broken property prints what broke
// and aborts, so libFuzzer keeps the input that broke it as a crash file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace addon::fuzz {

[[noreturn]] inline void PropertyBroken(const char* file, int line, const char* condition,
                                        const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, condition,
               detail.c_str());
  std::abort();
}

// `text` with its control bytes and bytes above 0x7E written as \xNN, for a failure line.
inline std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

}  // namespace addon::fuzz

// FUZZ_CHECK(condition, detail): `detail` (a std::string expression) is built only when the
// condition fails, so it may be as long as the failure needs.
#define FUZZ_CHECK(condition, detail)                                                 \
  do {                                                                                \
    if (!(condition)) ::addon::fuzz::PropertyBroken(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)
