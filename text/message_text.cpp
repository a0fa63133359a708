// Escapes for bytes in messages.
#include "text/message_text.h"

namespace addon {

// Turns bytes into printable escapes, with both quoting functions leaning on AppendHex for the
// digits. It walks from the highest nibble down: 0x1F with two digits shifts by 4, then 0, and
// appends "1F".
void AppendHex(std::string& text, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHex[(value >> shift) & 0xF];
}

std::string EscapedForTerminal(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Where char is signed, 0xE9 would be negative and reach AppendHex as 0xFFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      escaped += "\\x";
      AppendHex(escaped, byte, 2);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string QuotedForMessage(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The named escapes come first, since these three bytes are also below 0x20.
    if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\x";
      AppendHex(quoted, byte, 2);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace addon
