// EntryList text rules: how the list text splits into lines, a line into EntryName and
// size text, how a size text reads as a number, and how a writer builds the list text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace addon {

// The list text follows ListLength, its byte count: a signed 32-bit little-endian number at
// DataOffset.
inline constexpr std::size_t kListLengthSize = 4;

// Lines of the list text. The text ends at text.size() or at its first NUL; CR LF, CR and
// LF each end a line; LF CR is two line ends; a line end at the very end adds no line;
// empty lines count; nothing is trimmed. The views point into `text`.
std::vector<std::string_view> SplitListText(std::string_view text);

struct ListLine {
  std::string_view EntryName;
  std::string_view SizeText;
};

// Splits at the first '|'; both parts are empty when the line holds no '|'.
ListLine SplitListLine(std::string_view line);

// Reads a size text: leading spaces (not tabs); an optional '+' or '-'; then decimal digits
// to the end, or a hex prefix ("$", "x", "X", "0x", "0X") and hex digits to the end.
// Decimal must fit int32; hex may have up to 8 significant digits, taken as a signed
// 32-bit value. Anything else, including an empty text, is nullopt, so a checker can tell
// "0" from "12 ".
std::optional<std::int32_t> ParseSizeText(std::string_view text);

struct ListEntry {
  std::string EntryName;
  std::int32_t EntrySize;
};

// "name|size\r\n" per entry, size in plain decimal digits.
std::string BuildListText(std::span<const ListEntry> entries);

}  // namespace addon
