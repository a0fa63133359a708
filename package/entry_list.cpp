// The EntryList text rules: lines, the '|' split, size texts, and the writer's list text.
#include "package/entry_list.h"

#include <limits>

namespace addon {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// Consumes a hex prefix at the front of `text`; false when there is none. "0x" is tried
// before plain decimal so "0x10" is hex, while "0" alone stays decimal.
bool TakeHexPrefix(std::string_view& text) {
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      return true;
    }
  }
  return false;
}

// Magnitude of decimal digits; nullopt when a non-digit appears, the text is empty or the
// value passes 2^31 (the largest magnitude any sign can use).
std::optional<std::uint64_t> ReadDecimalMagnitude(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0x80000000u) return std::nullopt;
  }
  return value;
}

// The 32 bits of up to 8 significant hex digits (leading zeros do not count).
std::optional<std::uint32_t> ReadHexBits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const auto digit = HexDigitValue(c);
    if (!digit) return std::nullopt;
    if (significant > 0 || *digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

}  // namespace

std::vector<std::string_view> SplitListText(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == kCr && pos < text.size() && text[pos] == kLf) ++pos;
  }
  return lines;
}

ListLine SplitListLine(std::string_view line) {
  const std::size_t bar = line.find('|');
  if (bar == std::string_view::npos) return {};
  return {line.substr(0, bar), line.substr(bar + 1)};
}

std::optional<std::int32_t> ParseSizeText(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (TakeHexPrefix(text)) {
    const auto bits = ReadHexBits(text);
    if (!bits) return std::nullopt;
    // The 32 bits are a signed value; a '-' negates it with 32-bit wrap-around, so
    // "-$80000000" reads as -2147483648 (its own negation), like "$80000000".
    const std::uint32_t result = negative ? 0u - *bits : *bits;
    return static_cast<std::int32_t>(result);
  }
  const auto magnitude = ReadDecimalMagnitude(text);
  if (!magnitude) return std::nullopt;
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string BuildListText(std::span<const ListEntry> entries) {
  std::string text;
  for (const ListEntry& e : entries) {
    text += e.EntryName;
    text += '|';
    text += std::to_string(e.EntrySize);
    text += "\r\n";
  }
  return text;
}

}  // namespace addon
