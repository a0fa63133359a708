// UTF-8, UTF-16 and UTF-32 into one another: pure code, the same in every build.
#include "text/text.h"

namespace addon {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// One UTF-8 sequence from `i`: its character, or, when the bytes there are no character,
// how many of them belong to the ill-formed part (the longest start that could still have
// begun a character, at least one byte).
struct Utf8Step {
  std::optional<char32_t> character;
  std::size_t length;
};

// The second byte's range for each lead byte is what keeps out overlong forms, encoded
// surrogates and code points past U+10FFFF.
Utf8Step NextUtf8(std::string_view utf8, std::size_t i) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  std::size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) {
    return {lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k == utf8.size()) return {std::nullopt, k};
    const auto byte = static_cast<unsigned char>(utf8[i + k]);
    if (byte < low || byte > high) return {std::nullopt, k};
    c = (c << 6) | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {c, length};
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = NextUtf8(utf8, i);
    if (!step.character) return std::nullopt;
    text += *step.character;
    i += step.length;
  }
  return text;
}

std::u32string DecodeUtf8Replacing(std::string_view utf8) {
  std::u32string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = NextUtf8(utf8, i);
    text += step.character.value_or(U'\uFFFD');
    i += step.length;
  }
  return text;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string utf8;
  for (const char32_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

std::string EncodeUtf8(std::u16string_view text) { return EncodeUtf8(DecodeUtf16(text)); }

std::string QuotedUtf8(std::u16string_view text) { return "\"" + EncodeUtf8(text) + "\""; }

std::u32string DecodeUtf16(std::u16string_view text) {
  std::u32string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      decoded += 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else {
      decoded += IsSurrogate(unit) ? U'\uFFFD' : unit;
    }
  }
  return decoded;
}

std::u16string EncodeUtf16(std::u32string_view text) {
  std::u16string encoded;
  encoded.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x10000) {
      encoded += static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      encoded += static_cast<char16_t>(0xD800 + (c >> 10));
      encoded += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return encoded;
}

}  // namespace addon
