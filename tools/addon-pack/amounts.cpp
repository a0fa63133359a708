// Counts and sizes as addon-pack words them.
#include "tools/addon-pack/amounts.h"

#include <cstdio>

namespace addon::pack {

// Words counts and sizes as text: SizeAndBytes joins HumanSize and Grouped, and HumanSize leaves
// amounts under 1024 to Counted.
std::string Counted(std::uint64_t count, const std::string& noun, const std::string& plural) {
  const std::string many = plural.empty() ? noun + "s" : plural;
  return std::to_string(count) + " " + (count == 1 ? noun : many);
}

std::string Grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes where the digits still to come are a multiple of three: 1234567 gets one before
    // the 2 and one before the 5.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string HumanSize(std::uint64_t bytes) {
  if (bytes < 1024) return Counted(bytes, "byte");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // 1023.95 KiB would round to "1024.0 KiB": it is shown as the next unit.
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string SizeAndBytes(std::uint64_t bytes) {
  if (bytes < 1024) return HumanSize(bytes);
  return HumanSize(bytes) + " (" + Grouped(bytes) + " bytes)";
}

}  // namespace addon::pack
