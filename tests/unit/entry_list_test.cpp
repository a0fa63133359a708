// The list text rules: line ends, the '|' split, size texts and the writer's list.
#include "package/entry_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace addon {
namespace {

using namespace std::string_literals;

// Copies the views into strings so that a row can be compared with a plain list of expected lines.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitListText(text)) lines.emplace_back(line);
  return lines;
}

// A line end closes a line instead of separating two, so "a|1\r\n\r\n" gives two lines and not
// three, and a lone "\n" gives one empty line. CR LF counts once, but LF CR counts twice. A NUL
// ends the text: what stands before it on its line is kept, if there is anything, and all later
// lines are dropped.
TEST(ListText, SplitsIntoLines) {
  struct Row {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  };
  // Rows with a NUL need the s suffix, which takes the length from the literal; a plain literal
  // would end at the first NUL.
  const Row rows[] = {
      {"CR LF after each line", "a|1\r\nb|2\r\n", {"a|1", "b|2"}},
      {"CR alone", "a|1\rb|2\r", {"a|1", "b|2"}},
      {"LF alone", "a|1\nb|2\n", {"a|1", "b|2"}},
      {"no line end after the last line", "a|1\r\nb|2", {"a|1", "b|2"}},
      {"mixed CR, LF and CR LF", "a|1\rb|2\nc|3\r\nd|4", {"a|1", "b|2", "c|3", "d|4"}},
      {"LF CR is two line ends", "a|1\n\rb|2", {"a|1", "", "b|2"}},
      {"CR CR is two line ends", "a|1\r\rb|2", {"a|1", "", "b|2"}},
      {"CR LF CR LF makes an empty line", "a|1\r\n\r\nb|2", {"a|1", "", "b|2"}},
      {"two line ends at the end", "a|1\r\n\r\n", {"a|1", ""}},
      {"leading line end", "\r\na|1", {"", "a|1"}},
      {"a lone line end", "\n", {""}},
      {"empty text", "", {}},
      {"NUL first", "\0a|1\r\n"s, {}},
      {"NUL inside a line ends the text", "a|1\r\nb\0|2\r\nc|3"s, {"a|1", "b"}},
      {"NUL right after a line end", "a|1\r\n\0b|2"s, {"a|1"}},
      {"blanks kept at both ends", " a|1 \r\n\tb|2\t", {" a|1 ", "\tb|2\t"}},
      {"one line without line end", "a|1", {"a|1"}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.lines, Lines(row.text)) << row.label;
}

// The lines are views into the caller's text, not copies, so the text must outlive them.
TEST(ListText, LinesPointIntoTheText) {
  const std::string text = "a|1\r\nbb|2";
  const auto lines = SplitListText(text);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(text.data(), lines[0].data());
  // The second line starts at 5: three characters of "a|1", then CR and LF.
  EXPECT_EQ(text.data() + 5, lines[1].data());
}

// A line without a bar gives two empty parts, so "abc" cannot be told from an empty line by the
// result. Later bars stay in the size text, where ParseSizeText refuses them, as it does "5|3".
// Blanks are left in both parts.
TEST(ListLine, SplitsAtTheFirstBar) {
  struct Row {
    const char* label;
    std::string_view line, name, size;
  };
  const Row rows[] = {
      {"plain", "a.txt|123", "a.txt", "123"},
      {"sub-folder", "sub\\b.bin|7", "sub\\b.bin", "7"},
      {"two bars: the second stays in the size", "a|5|3", "a", "5|3"},
      {"no bar: both empty", "abc", "", ""},
      {"empty line", "", "", ""},
      {"bar first", "|5", "", "5"},
      {"bar last", "a|", "a", ""},
      {"blanks kept", " a | 5 ", " a ", " 5 "},
  };
  for (const Row& row : rows) {
    const ListLine parts = SplitListLine(row.line);
    EXPECT_EQ(row.name, parts.EntryName) << row.label;
    EXPECT_EQ(row.size, parts.SizeText) << row.label;
  }
}

// The accepted form is blanks, then at most one sign, then an optional hex prefix, then digits.
// Decimal values must fit in 32 signed bits. Hex digits are taken as a 32-bit pattern, so
// $FFFFFFFF reads as -1, and the sign is applied after that.
TEST(SizeText, ReadsTheAcceptedForms) {
  struct Row {
    const char* label;
    std::string_view text;
    std::int32_t value;
  };
  // The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
  // in a 32-bit int.
  const Row rows[] = {
      {"decimal", "11730", 11730},
      {"one leading blank", " 11730", 11730},
      {"several leading blanks", "   11730", 11730},
      {"plus sign", "+11730", 11730},
      {"minus sign", "-5", -5},
      {"blank then sign", " +7", 7},
      {"leading zeros", "000123", 123},
      {"zero", "0", 0},
      {"largest", "2147483647", 2147483647},
      {"smallest", "-2147483648", -2147483647 - 1},
      {"dollar hex", "$2DD2", 11730},
      {"x hex", "x2DD2", 11730},
      {"X hex", "X2dd2", 11730},
      {"0x hex", "0x2DD2", 11730},
      {"0X hex", "0X2dd2", 11730},
      {"hex with sign", "+$10", 16},
      {"negative hex", "-$10", -16},
      {"minus dollar one", "-$1", -1},
      {"hex leading zeros", "$00000010", 16},
      {"9 hex digits, leading zero", "$0FFFFFFFF", -1},
      {"8 hex digits, high bit set", "$FFFFFFFF", -1},
      {"hex smallest", "$80000000", -2147483647 - 1},
      // Negation wraps in 32 bits: the smallest value is its own negation.
      {"negated hex smallest", "-$80000000", -2147483647 - 1},
      {"hex largest", "$7FFFFFFF", 2147483647},
      {"blank then hex", " 0x10", 16},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.value, ParseSizeText(row.text)) << row.label;
  }
}

// The whole text must fit the form, so one character left over makes it no number. Blanks count
// only in front of the sign: " +7" is read, "- 5" and "12 " are not. Too large a decimal is
// refused instead of wrapped, and in hex the limit is eight digits after leading zeros, so
// $0FFFFFFFF passes and $100000000 does not.
TEST(SizeText, EverythingElseIsNoNumber) {
  struct Row {
    const char* label;
    std::string_view text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"blank only", " "},
      {"plus alone", "+"},
      {"minus alone", "-"},
      {"dollar alone", "$"},
      {"0x alone", "0x"},
      {"x alone", "x"},
      {"sign and prefix alone", "-$"},
      {"trailing blank", "12 "},
      {"leading tab", "\t12"},
      {"thousands separator", "11,730"},
      {"thousands dot", "11.730"},
      {"decimal overflow", "2147483648"},
      {"decimal underflow", "-2147483649"},
      {"huge decimal", "99999999999999999999"},
      {"9 significant hex digits", "$100000000"},
      {"hex digit in decimal", "12A"},
      {"non-hex after prefix", "$12G"},
      {"two signs", "+-5"},
      {"blank after sign", "- 5"},
      {"second bar", "5|3"},
      {"prefix twice", "$$10"},
      {"00x is no prefix", "00x10"},
      {"h suffix", "10h"},
      {"CR at end", "12\r"},
  };
  for (const Row& row : rows) {
    // The failure is an empty result, which keeps it apart from a valid 0 or -1.
    EXPECT_FALSE(ParseSizeText(row.text).has_value()) << row.label;
  }
}

// The last line gets its CR LF too, and an empty list gives an empty text without any line end.
// Entries keep the order of the vector.
TEST(ListText, WriterUsesDecimalAndCrLf) {
  const std::vector<ListEntry> entries = {{"a.txt", 11730}, {"sub\\b.bin", 9608}, {"c", 1}};
  EXPECT_EQ("a.txt|11730\r\nsub\\b.bin|9608\r\nc|1\r\n", BuildListText(entries));
  EXPECT_EQ("", BuildListText({}));
}

// Takes the written text back through SplitListText, SplitListLine and ParseSizeText, with the
// largest size a signed 32-bit value can hold. Neither name contains a '|', since the reader cuts
// at the first one.
TEST(ListText, WrittenListReadsBack) {
  const std::vector<ListEntry> entries = {{"a.txt", 11730}, {"sub\\b.bin", 2147483647}};
  const std::string text = BuildListText(entries);
  const auto lines = SplitListText(text);
  // The loop uses the line number as an index into the entries, so the counts must agree before it
  // starts.
  ASSERT_EQ(entries.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListLine parts = SplitListLine(lines[i]);
    EXPECT_EQ(entries[i].EntryName, parts.EntryName) << "line " << i;
    EXPECT_EQ(entries[i].EntrySize, ParseSizeText(parts.SizeText)) << "line " << i;
  }
}

}  // namespace
}  // namespace addon
