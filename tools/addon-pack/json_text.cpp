// JsonString and HexBytes: the escapes of RFC 8259, section 7.
#include "tools/addon-pack/json_text.h"

#include <cstdio>

#include "text/text.h"

namespace addon::pack {
namespace {

void AppendUnit(std::string& json, unsigned unit) {
  char escaped[7];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
  json += escaped;
}

}  // namespace

// JSON escapes a character outside the BMP as its UTF-16 surrogate pair, so the text goes
// out as UTF-16 units.
std::string JsonString(std::u32string_view text) {
  std::string json = "\"";
  for (const char16_t unit : EncodeUtf16(text)) {
    if (unit == u'"' || unit == u'\\') {
      json += '\\';
      json += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      json += static_cast<char>(unit);
    } else {
      AppendUnit(json, unit);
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
