// MakeDisplayName and GetLocaleText, run under Wine for the system's upper-casing and locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "report/report_install.h"
#include "win32/text.h"

namespace {

// The loops below pass name and kind to MakeDisplayName with the version fixed at "1.0", and
// compare the result with expected.
struct DisplayNameCase {
  const char* label;
  const char* kind;
  const char* name;
  const char* expected;
};

// The rows fix an order: the first letter is upper-cased, and only then, for the kind spelled
// exactly "element", is each lower-case "element" replaced by "ad". So "elementelement" first
// becomes "Elementelement", whose leading word no longer matches, and ends as "Elementad".
constexpr DisplayNameCase kDisplayNames[] = {
    {"first letter upper-cased", "add", "clip saver", "Clip saver"},
    {"rest keeps its case", "add", "clip Saver", "Clip Saver"},
    {"already upper-case", "add", "Clip saver", "Clip saver"},
    {"one character", "add", "x", "X"},
    {"empty", "add", "", ""},
    {"empty, kind element", "element", "", ""},
    {"leading digit kept", "add", "3d clips", "3d clips"},
    {"leading blank kept", "add", " clip", " clip"},
    {"element kind: word replaced", "element", "video element", "Video ad"},
    {"element kind: leading word was upper-cased first", "element", "element pack", "Element pack"},
    {"element kind: back to back", "element", "elementelement", "Elementad"},
    {"element kind: every occurrence", "element", "my element and element", "My ad and ad"},
    {"element kind: inside a word", "element", "video elementary", "Video adary"},
    {"element kind: inside a longer run", "element", "elelementment", "Eladment"},
    {"element kind: case-sensitive", "element", "Video Element", "Video Element"},
    {"kind Element replaces nothing", "Element", "video element", "Video element"},
    {"kind elements replaces nothing", "elements", "video element", "Video element"},
    {"kind element with a blank replaces nothing", "element ", "video element", "Video element"},
    {"empty kind replaces nothing", "", "video element", "Video element"},
    {"kind ad replaces nothing", "ad", "video element", "Video element"},
};

// EXPECT_EQ carries on after a mismatch, so one run reports every wrong row, and the label tells
// which row it was.
TEST(MakeDisplayNameTest, Table) {
  for (const DisplayNameCase& row : kDisplayNames) {
    EXPECT_EQ(addon::MakeDisplayName({row.name, "1.0", row.kind}), row.expected) << row.label;
  }
}

// 8-bit letters follow the ANSI code page; these rows hold for Windows-1252, the code page
// of the test prefix's (English) locale.
TEST(MakeDisplayNameTest, EightBitLettersInCodePage1252) {
  constexpr std::uint32_t kLocaleAnsiCodePage = 0x1004;  // LOCALE_IDEFAULTANSICODEPAGE
  // Upper-casing of bytes above 0x7F depends on the code page, so under another one the rows would
  // prove nothing and the test is skipped instead of failing.
  if (win32::LocaleInfo(win32::ThreadLocale(), kLocaleAnsiCodePage) != "1252") {
    GTEST_SKIP() << "the thread's locale does not use code page 1252";
  }
  // A hex escape takes in every hex digit that follows, so "\xFC" "ber" is split to keep the b and
  // e out of it. In the last row the first letter becomes \xC9, and only the second word is a
  // whole "element" to replace.
  constexpr DisplayNameCase kRows[] = {
      {"e acute upper-cased, the rest kept", "add", "\xE9t\xE9", "\xC9t\xE9"},
      {"u umlaut upper-cased", "add", "\xFC" "ber", "\xDC" "ber"},
      {"no upper-case form", "add", "\xDF" "x", "\xDF" "x"},
      {"sign unchanged", "add", "\xA9 clips", "\xA9 clips"},
      {"element kind after an 8-bit letter", "element", "\xE9lement element", "\xC9lement ad"},
  };
  for (const DisplayNameCase& row : kRows) {
    EXPECT_EQ(addon::MakeDisplayName({row.name, "1.0", row.kind}), row.expected) << row.label;
  }
}

// The expected text is built from the locale's own two names, so this test holds under different
// locales and checks how they are put together.
TEST(GetLocaleTextTest, AbbreviatedAndEnglishCountryNameOfTheThreadLocale) {
  const std::uint32_t locale = win32::ThreadLocale();
  const std::string abbreviated = win32::LocaleInfo(locale, win32::kLocaleAbbrevCountryName);
  const std::string english = win32::LocaleInfo(locale, win32::kLocaleEnglishCountryName);
  // ASSERT ends the test here, since two empty names would make the expected text "()", which
  // could match without any country being named.
  ASSERT_FALSE(abbreviated.empty()) << "the test prefix's locale names its country";
  ASSERT_FALSE(english.empty()) << "the test prefix's locale names its country";

  EXPECT_EQ(addon::GetLocaleText(), abbreviated + "(" + english + ")");
}

// A literal result for one known locale, which does not lean on LocaleInfo for the expected text
// as the test above does.
TEST(GetLocaleTextTest, EnglishUnitedStates) {
  constexpr std::uint32_t kEnglishUnitedStates = 0x0409;
  if (win32::ThreadLocale() != kEnglishUnitedStates) GTEST_SKIP() << "the thread's locale is not en-US";
  EXPECT_EQ(addon::GetLocaleText(), "USA(United States)");
}

}  // namespace
