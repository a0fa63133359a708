// JsonString and HexBytes: the escapes of RFC 8259, section 7.
#include "tools/addon-pack/json_text.h"

#include <cstdio>

namespace addon::pack {
namespace {

void AppendUnit(std::string& json, unsigned unit) {
  char escaped[7];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
  json += escaped;
}

}  // namespace

std::string JsonString(std::u32string_view text) {
  std::string json = "\"";
  for (const char32_t c : text) {
    if (c == U'"' || c == U'\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      json += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
      AppendUnit(json, c);
    } else {
      const char32_t above = c - 0x10000;
      AppendUnit(json, 0xD800 + (above >> 10));
      AppendUnit(json, 0xDC00 + (above & 0x3FF));
    }
  }
  return json + "\"";
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace addon::pack
