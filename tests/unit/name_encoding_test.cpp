// Names and texts in the code pages, through each build's own converter (iconv on Linux,
// WideCharToMultiByte under Wine): the same bytes, the same refusals, the same view of
// which names are one file.
#include "tools/addon-pack/name_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace addon::pack {
namespace {

// The message Path() throws, or "" when it converts.
std::string PathRefusal(const NameEncoding& encoding, const std::string& utf8) {
  try {
    encoding.Path(utf8, "\"name\"");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

struct Converted {
  unsigned code_page;
  const char* utf8;
  std::string bytes;
};

TEST(NameEncoding, NamesInEachCodePage) {
  const Converted rows[] = {
      {1252, "caf\xC3\xA9.txt", "caf\xE9.txt"},
      {1252, "\xC5\x92uvre\\na\xC3\xAFve", "\x8Cuvre\\na\xEFve"},
      {1252, "\xE2\x82\xAC \xC3\xBF", "\x80 \xFF"},
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\\\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt",
       "\xCF\xF0\xE8\xE2\xE5\xF2\\\xF4\xE0\xE9\xEB.txt"},
      {1251, "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xA8\xEB\xEA\xE0"},
      {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt"},
      {932, "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85", "\xB6\xC0\xB6\xC5"},  // half-width
      {932, "\xEF\xBD\x9E", "\x81\x60"},  // fullwidth tilde
      {936, "\xE4\xB8\xAD\xE6\x96\x87.txt", "\xD6\xD0\xCE\xC4.txt"},
      {936, "\xE7\xAE\x80\xE4\xBD\x93", "\xBC\xF2\xCC\xE5"},
      {936, "caf\xC3\xA9", "caf\xA8\xA6"},
      {1252, "plain ASCII", "plain ASCII"},
  };
  for (const Converted& row : rows) {
    const NameEncoding encoding(row.code_page);
    EXPECT_EQ(row.bytes, encoding.Path(row.utf8, "\"name\"")) << row.code_page << " " << row.utf8;
    EXPECT_EQ(row.bytes, encoding.Text(row.utf8, "--name")) << row.code_page << " " << row.utf8;
  }
}

TEST(NameEncoding, RefusedCharacters) {
  const struct {
    unsigned code_page;
    const char* utf8;
    const char* message;
  } rows[] = {
      // No look-alikes: best fit would write 'o', 'e' and '\'.
      {1252, "\xC5\x91.txt", "\"name\": '\xC5\x91' (U+0151) cannot be written in code page 1252"},
      {1252, "\xD0\x9F", "'\xD0\x9F' (U+041F) cannot be written in code page 1252"},
      {1252, "\xE6\x97\xA5", "'\xE6\x97\xA5' (U+65E5) cannot be written in code page 1252"},
      {1251, "caf\xC3\xA9", "'\xC3\xA9' (U+00E9) cannot be written in code page 1251"},
      {932, "\xC2\xA5.txt", "'\xC2\xA5' (U+00A5) cannot be written in code page 932"},
      {932, "\xE3\x80\x9C", "'\xE3\x80\x9C' (U+301C) cannot be written in code page 932"},
      {936, "\xED\x95\x9C", "'\xED\x95\x9C' (U+D55C) cannot be written in code page 936"},
      {1252, "\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80' (U+01F600) cannot be written in code page 1252"},
      // The second byte splits a name in the installer or the list.
      {932, "\xE8\xA1\xA8.txt", "'\xE8\xA1\xA8' (U+8868) in code page 932 is written as 95 5C"},
      {932, "\xE3\x82\xBD", "'\xE3\x82\xBD' (U+30BD) in code page 932 is written as 83 5C"},
      {932, "\xE3\x83\x9D", "'\xE3\x83\x9D' (U+30DD) in code page 932 is written as 83 7C"},
      {936, "\xE4\xB9\x97", "'\xE4\xB9\x97' (U+4E57) in code page 936 is written as 81 5C"},
      {936, "\xE4\xBA\x85", "'\xE4\xBA\x85' (U+4E85) in code page 936 is written as 81 7C"},
      // Neither text nor a name.
      {1252, "\xC2\x81", "\"name\" holds a control character '?' (U+0081)"},
      {1252, "caf\xE9", "\"name\" is not UTF-8 text"},
  };
  for (const auto& row : rows) {
    const std::string refusal = PathRefusal(NameEncoding(row.code_page), row.utf8);
    EXPECT_NE(std::string::npos, refusal.find(row.message))
        << row.code_page << " " << row.utf8 << ": " << refusal;
  }
}

TEST(NameEncoding, DoubleByteCharactersWithSplittingBytesStandInTexts) {
  // A name of the add-on is never split, so '表' (95 5C) may stand there.
  EXPECT_EQ("\x95\x5C", NameEncoding(932).Text("\xE8\xA1\xA8", "--name"));
}

// The refusal is short: the advice on code pages is CodePageHint's, once per run.
TEST(NameEncoding, WithoutACodePageOnlyAscii) {
  const NameEncoding ascii;
  EXPECT_EQ("a\\b.txt", ascii.Path("a\\b.txt", "\"name\""));
  EXPECT_EQ("\"name\" holds '\xC3\xA9' (U+00E9), which is not ASCII", PathRefusal(ascii, "caf\xC3\xA9.txt"));
}

TEST(NameEncoding, NamesWindowsTakesForOneFile) {
  const struct {
    unsigned code_page;
    const char *a, *b;
    bool one_file;
  } rows[] = {
      {1252, "\xC3\x89.txt", "\xC3\xA9.txt", true},                  // É, é
      {1252, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},        // ÉTÉ, été
      {1252, "\xC5\x92UVRE", "\xC5\x93uvre", true},                  // Œ, œ
      {1252, "\xC5\xB8", "\xC3\xBF", true},                          // Ÿ, ÿ
      {1252, "\xC3\xA9", "e", false},
      {1251, "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},     // ПРИВЕТ, привет
      {1251, "\xD0\x81", "\xD1\x91", true},                          // Ё, ё
      {1251, "\xD0\x95", "\xD0\x81", false},                         // Е, Ё
      {932, "\xEF\xBC\xA1.txt", "\xEF\xBD\x81.TXT", true},           // Ａ, ａ
      {932, "\xD0\x9F", "\xD0\xBF", true},                           // П, п
      {932, "\xE3\x81\x82", "\xE3\x82\xA2", false},                  // あ, ア
      {936, "\xCE\x91", "\xCE\xB1", true},                           // Α, α
      {936, "\xE4\xB8\xAD", "\xE6\x96\x87", false},                  // 中, 文
  };
  for (const auto& row : rows) {
    const NameEncoding encoding(row.code_page);
    const auto a = encoding.CaseKey(encoding.Path(row.a, "a"));
    const auto b = encoding.CaseKey(encoding.Path(row.b, "b"));
    EXPECT_EQ(row.one_file, a == b) << row.code_page << " " << row.a << " " << row.b;
  }
}

// What list --json and extract read in a package's bytes.
TEST(NameEncoding, DecodedTexts) {
  const struct {
    std::optional<unsigned> code_page;
    const char* encoded;
    std::optional<std::u32string> decoded;
  } rows[] = {
      {std::nullopt, "plain\\name.txt", U"plain\\name.txt"},
      {std::nullopt, "caf\xE9", std::nullopt},
      {1252, "caf\xE9", U"caf\u00E9"},
      {1252, "\x80", U"\u20AC"},
      {1251, "\xEF\xF0\xE8", U"\u043F\u0440\u0438"},
      {932, "\x93\xFA\x96\x7B", U"\u65E5\u672C"},
      {932, "\x93", std::nullopt},  // a lead byte alone
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.decoded, NameEncoding(row.code_page).Decoded(row.encoded))
        << row.code_page.value_or(0) << " " << row.encoded;
  }
}

}  // namespace
}  // namespace addon::pack
