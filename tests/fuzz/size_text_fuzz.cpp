// Fuzz target: ParseSizeText against a second, plain reading of the same
// rules written here on its own: leading spaces only; an optional '+' or '-'; decimal
// digits, or hex digits behind "$", "x", "X", "0x" or "0X"; nothing after the digits;
// decimal within int32; hex of at most 8 significant digits whose 32 bits are signed;
// anything else is no number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/entry_list.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

constexpr std::int64_t kTwoTo31 = std::int64_t{1} << 31;
constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> PlainReading(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    minus = text[i] == '-';
    ++i;
  }

  bool hex = false;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  }

  const std::string_view digits = text.substr(i);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (DigitValue(c, hex) < 0) return std::nullopt;
  }

  // Leading zeros count for nothing; what is left must be short enough to mean an int32.
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > (hex ? 8u : 10u)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : significant) value = value * (hex ? 16 : 10) + DigitValue(c, hex);

  if (hex) {
    if (value >= kTwoTo31) value -= kTwoTo32;  // the 32 bits are a signed number
    if (minus) value = -value;
    if (value == kTwoTo31) value = -kTwoTo31;  // -(-2^31) wraps round in 32 bits
    return static_cast<std::int32_t>(value);
  }
  if (minus) value = -value;
  if (value < -kTwoTo31 || value >= kTwoTo31) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string Shown(std::optional<std::int32_t> value) {
  return value ? std::to_string(*value) : "no number";
}

void CheckSizeText(std::string_view text) {
  const std::optional<std::int32_t> expected = PlainReading(text);
  const std::optional<std::int32_t> parsed = ParseSizeText(text);
  FUZZ_CHECK(parsed == expected, fuzz::Shown(text) + ": ParseSizeText gives " + Shown(parsed) +
                                     ", the plain reading " + Shown(expected));
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  addon::CheckSizeText(text);
  // Most size texts in packages are short: also read every prefix of a short input, so
  // the fuzzer's mutations at the end of the text matter more.
  if (size <= 24) {
    for (std::size_t n = 0; n < size; ++n) addon::CheckSizeText(text.substr(0, n));
  }
  return 0;
}
