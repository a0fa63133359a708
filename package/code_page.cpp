// The encoding rule's pure parts: ANSI code page numbers, UTF-8, the double-byte rule and
// Windows' upper-casing of names.
#include "package/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "package/message_text.h"
#include "package/names.h"

namespace addon {
namespace {

// Every stride-th code point from first to last upper-cases to itself + delta.
struct UpperRun {
  char32_t first, last;
  std::int32_t delta;
  char32_t stride;
};

constexpr UpperRun kUpperRuns[] = {
#include "package/upper_case_table.inc"
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

const char kAnsiCodePages[] = "874, 932, 936, 949, 950, 1250-1258";

bool IsAnsiCodePage(unsigned code_page) {
  return code_page == 874 || code_page == 932 || code_page == 936 || code_page == 949 ||
         code_page == 950 || (code_page >= 1250 && code_page <= 1258);
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length;
    char32_t c;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (utf8.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(utf8[i + k]);
      if (!IsContinuation(byte)) return std::nullopt;
      c = (c << 6) | (byte & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    text += c;
    i += length;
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

std::string EncodeUtf8(std::u16string_view text) {
  std::u32string wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      wide += 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else
      wide += (c >= 0xD800 && c < 0xE000) ? U'\uFFFD' : c;
  }
  return EncodeUtf8(wide);
}

std::string CharForMessage(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const std::string shown = control ? std::string("?") : EncodeUtf8({&c, 1});
  std::string text = "'" + shown + "' (U+";
  AppendHex(text, c, c > 0xFFFF ? 6 : 4);
  return text + ")";
}

std::optional<std::string> EncodedCharProblem(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  for (const char c : bytes) {
    if (c == '\\' || c == '/' || c == '|') {
      std::string hex;
      for (const char b : bytes) {
        if (!hex.empty()) hex += ' ';
        AppendHex(hex, static_cast<unsigned char>(b), 2);
      }
      const char* splits = c == '|' ? "the entry list" : "the installer";
      return "is written as " + hex + ", which holds the byte of '" + std::string(1, c) +
             "', where " + splits + " splits a name";
    }
  }
  return std::nullopt;
}

char32_t UpperCase(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  const auto run = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), c,
                                    [](char32_t value, const UpperRun& r) { return value < r.first; });
  if (run == std::begin(kUpperRuns)) return c;
  const UpperRun& r = *std::prev(run);
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
}

std::u32string CaseKey(std::u32string_view name) {
  std::u32string key(name);
  for (char32_t& c : key) c = UpperCase(c);
  return key;
}

}  // namespace addon
