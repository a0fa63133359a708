// The encoding rule's pure parts: code page numbers, the double-byte rule, Windows'
// upper-casing.
#include "package/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace addon {
namespace {

// The accepted numbers include both ends of the run 1250 to 1258, and the refused ones include
// 1249 and 1259, one step outside it.
TEST(CodePage, AnsiCodePages) {
  for (unsigned cp : {874u, 932u, 936u, 949u, 950u, 1250u, 1252u, 1258u}) {
    EXPECT_TRUE(IsAnsiCodePage(cp)) << cp;
  }
  for (unsigned cp : {0u, 437u, 850u, 1249u, 1259u, 65001u, 54936u, 20127u}) {
    EXPECT_FALSE(IsAnsiCodePage(cp)) << cp;
  }
}

// The table's rows, as the message lists them and as the double-byte rule takes them.
TEST(CodePage, TableGivesTheListAndTheDoubleByteOnes) {
  // The list text shows the run 1250 to 1258 as a range but keeps the neighbours 949 and 950
  // apart. A row added to the table or taken from it changes this text.
  EXPECT_EQ("874, 932, 936, 949, 950, 1250-1258", AnsiCodePageList());
  for (unsigned cp : {932u, 936u, 949u, 950u}) EXPECT_TRUE(IsDoubleByteCodePage(cp)) << cp;
  // 874 and the 125x pages are accepted ANSI pages with one byte per character, while 437 and
  // 65001 are no ANSI pages here. Both kinds answer false, so false alone does not mean that a
  // page is refused.
  for (unsigned cp : {874u, 1250u, 1252u, 1258u, 437u, 65001u}) EXPECT_FALSE(IsDoubleByteCodePage(cp)) << cp;
  // The numbers are not in ascending order: 1252 stands first although 874 is the smallest.
  EXPECT_EQ(1252u, kAnsiCodePageNumbers.front()) << "proposed first";
  // A number without a row gives a null pointer, so this must stop the test before the next line
  // reads through it.
  ASSERT_NE(nullptr, FindAnsiCodePage(1251));
  EXPECT_STREQ("Cyrillic", FindAnsiCodePage(1251)->language);
  EXPECT_EQ(nullptr, FindAnsiCodePage(1259));
}

// Each row holds the bytes of one encoded character. Two bytes are refused when the second is 5C,
// 7C or 2F, because code that looks at single bytes would split the name there. A lone '\\' passes
// this check.
TEST(CodePage, DoubleByteCharactersMayNotHoldSplittingBytes) {
  const struct {
    const char* label;
    std::string bytes;
    bool refused;
  } rows[] = {
      {"one byte '\\' is ASCII, judged elsewhere", "\\", false},
      {"932 '\xE8\xA1\xA8' = 95 5C", "\x95\x5C", true},
      {"932 '\xE3\x83\x9D' = 83 7C", "\x83\x7C", true},
      {"936 '\xE4\xB9\x97' = 81 5C", "\x81\x5C", true},
      {"a '/' second byte", "\x81\x2F", true},
      {"932 '\xE6\x97\xA5' = 93 FA", "\x93\xFA", false},
      {"936 '\xE4\xB8\xAD' = D6 D0", "\xD6\xD0", false},
      {"1252 one byte", "\xE9", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.refused, EncodedCharProblem(row.bytes).has_value()) << row.label;
  }
  EXPECT_EQ("is written as 95 5C, which holds the byte of '\\', where the installer splits a name",
            EncodedCharProblem("\x95\x5C"));
  EXPECT_EQ("is written as 83 7C, which holds the byte of '|', where the entry list splits a name",
            EncodedCharProblem("\x83\x7C"));
}

// UpperCase turns one code point into exactly one, so a letter without such a form comes back
// unchanged. A fixed distance would not do: U+00FF goes up to U+0178, and the division sign U+00F7
// less 0x20 would become U+00D7, the multiplication sign.
TEST(CodePage, UpperCaseFoldsTheLettersOfEveryCodePage) {
  const struct {
    const char* label;
    char32_t lower, upper;
  } rows[] = {
      {"ASCII", U'a', U'A'},
      {"1252 e acute", U'\u00E9', U'\u00C9'},
      {"1252 y diaeresis", U'\u00FF', U'\u0178'},
      {"1252 oe", U'\u0153', U'\u0152'},
      {"1250 o double acute", U'\u0151', U'\u0150'},
      {"1251 pe", U'\u043F', U'\u041F'},
      {"1251 io", U'\u0451', U'\u0401'},
      {"1253 final sigma", U'\u03C2', U'\u03A3'},
      {"932 fullwidth a", U'\uFF41', U'\uFF21'},
      {"936 Greek alpha", U'\u03B1', U'\u0391'},
      {"ASCII digit stays", U'1', U'1'},
      {"1252 upper stays", U'\u00C9', U'\u00C9'},
      {"1252 division sign stays", U'\u00F7', U'\u00F7'},
      {"CJK stays", U'\u65E5', U'\u65E5'},
      {"Hiragana stays", U'\u3042', U'\u3042'},
      {"sharp s has no one-letter upper case", U'\u00DF', U'\u00DF'},
      // Letters whose full upper case is two letters still have a simple one-letter form.
      {"alpha with psili and ypogegrammeni", U'\u1F80', U'\u1F88'},
      {"eta with dasia, perispomeni and ypogegrammeni", U'\u1F97', U'\u1F9F'},
      {"omega with dasia, perispomeni and ypogegrammeni", U'\u1FA7', U'\u1FAF'},
      {"alpha with ypogegrammeni", U'\u1FB3', U'\u1FBC'},
      {"eta with ypogegrammeni", U'\u1FC3', U'\u1FCC'},
      {"omega with ypogegrammeni", U'\u1FF3', U'\u1FFC'},
      {"alpha with psili and prosgegrammeni stays", U'\u1F88', U'\u1F88'},
      {"alpha with perispomeni and ypogegrammeni has none", U'\u1FB7', U'\u1FB7'},
  };
  for (const auto& row : rows) EXPECT_EQ(row.upper, UpperCase(row.lower)) << row.label;
  // Equal keys mean that two names differ in case alone, extension included. The next check keeps
  // accents significant, so e acute and plain e stay two different names.
  EXPECT_EQ(CaseKey(U"\u00C9T\u00C9.txt"), CaseKey(U"\u00E9t\u00E9.TXT"));
  EXPECT_NE(CaseKey(U"\u00E9.txt"), CaseKey(U"e.txt"));
  EXPECT_EQ(CaseKey(U"\u1FF3\u1F80.txt"), CaseKey(U"\u1FFC\u1F88.TXT"));
}

// The code point takes at least four hex digits, and six for U+1F600, which lies above U+FFFF. The
// control character U+0085 is shown as '?', so only its number tells what it was.
TEST(CodePage, CharacterForMessage) {
  EXPECT_EQ("'\xC3\xA9' (U+00E9)", CharForMessage(U'\u00E9'));
  EXPECT_EQ("'\xF0\x9F\x98\x80' (U+01F600)", CharForMessage(U'\U0001F600'));
  EXPECT_EQ("'?' (U+0085)", CharForMessage(U'\u0085'));
}

}  // namespace
}  // namespace addon
