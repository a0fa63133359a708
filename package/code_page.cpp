// The encoding rule's pure parts: ANSI code page numbers, the double-byte rule and
// Windows' upper-casing of names.
#include "package/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "text/message_text.h"
#include "package/names.h"
#include "text/text.h"

namespace addon {
namespace {

// Every stride-th code point from first to last upper-cases to itself + delta.
struct UpperRun {
  char32_t first, last;
  std::int32_t delta;
  char32_t stride;
};

// UpperCase searches these runs by binary search and looks at one run only, so they must stay
// sorted by first and must not overlap; a stride of zero would divide by zero.
constexpr UpperRun kUpperRuns[] = {
#include "package/upper_case_table.inc"
};

}  // namespace

const AnsiCodePage* FindAnsiCodePage(unsigned code_page) {
  const auto row = std::find_if(std::begin(kAnsiCodePageTable), std::end(kAnsiCodePageTable),
                                [code_page](const AnsiCodePage& c) { return c.number == code_page; });
  return row == std::end(kAnsiCodePageTable) ? nullptr : &*row;
}

bool IsAnsiCodePage(unsigned code_page) { return FindAnsiCodePage(code_page) != nullptr; }

bool IsDoubleByteCodePage(unsigned code_page) {
  const AnsiCodePage* row = FindAnsiCodePage(code_page);
  return row != nullptr && row->double_byte;
}

std::string AnsiCodePageList() {
  // Sorts a copy, because the table keeps the packer's order and neighbouring numbers show up as
  // runs only in ascending order.
  std::array<unsigned, kAnsiCodePageNumbers.size()> numbers = kAnsiCodePageNumbers;
  std::sort(numbers.begin(), numbers.end());
  std::string list;
  for (std::size_t first = 0; first < numbers.size();) {
    std::size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    const auto add = [&list](unsigned number) { list += (list.empty() ? "" : ", ") + std::to_string(number); };
    // 949 and 950 lie one index apart and are listed singly; 1250 to 1258 lie eight apart and are
    // joined.
    if (last - first >= 2) {
      add(numbers[first]);
      list += "-" + std::to_string(numbers[last]);
    } else {
      for (std::size_t i = first; i <= last; ++i) add(numbers[i]);
    }
    first = last + 1;
  }
  return list;
}

bool IsAscii(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass as
  // below 0x80.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string CharForMessage(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const std::string shown = control ? std::string("?") : EncodeUtf8({&c, 1});
  std::string text = "'" + shown + "' (U+";
  AppendHex(text, c, c > 0xFFFF ? 6 : 4);
  return text + ")";
}

std::optional<std::string> EncodedCharProblem(std::string_view bytes) {
  // A one-byte character is exempt, so a plain '\' still works as a separator. In code page 932,
  // U+8868 is 95 5C, and its second byte is caught below as '\'.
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
  // Finds the first run that starts after c, so the run before it is the only one that can hold c.
  const auto run = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), c,
                                    [](char32_t value, const UpperRun& r) { return value < r.first; });
  if (run == std::begin(kUpperRuns)) return c;
  const UpperRun& r = *std::prev(run);
  // In a run from 0x101 to 0x12F with stride 2 and delta -1, 0x103 becomes 0x102, while 0x102 is
  // off the stride and stays as it is.
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
}

// Maps one character to one character, so the key keeps the name's length.
std::u32string CaseKey(std::u32string_view name) {
  std::u32string key(name);
  for (char32_t& c : key) c = UpperCase(c);
  return key;
}

}  // namespace addon
