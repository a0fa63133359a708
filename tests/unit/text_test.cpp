// The text layer: UTF-8, UTF-16 and UTF-32 into one another, and the code pages through
// each build's own converter (iconv on Linux, the system's tables under Wine).
#include "text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace addon {
namespace {

// Valid rows run in both directions, so the encoder has to give back the exact bytes the decoder
// took. For example, U+00E9 is the bits 00011 101001, which fill the two-byte form as C3 A9.
TEST(Text, Utf8RoundTripsAndRefusesMalformedText) {
  const struct {
    const char* label;
    std::string utf8;
    std::u32string text;
  } valid[] = {
      {"ASCII", "a.txt", U"a.txt"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
      {"three bytes", "\xE6\x97\xA5", U"\u65E5"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"empty", "", U""},
  };
  for (const auto& row : valid) {
    EXPECT_EQ(row.text, DecodeUtf8(row.utf8)) << row.label;
    EXPECT_EQ(row.utf8, EncodeUtf8(row.text)) << row.label;
  }
  // Each of these makes the strict decoder refuse the whole text, even where good characters such
  // as "caf" come first. The overlong rows both spell 0x2F, a slash, in more bytes than it needs;
  // ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000.
  const struct {
    const char* label;
    std::string bytes;
  } malformed[] = {
      {"Latin-1 byte", "caf\xE9"},
      {"lone continuation", "\x80"},
      {"cut short", "\xE6\x97"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
  };
  // Refusal is nullopt, which differs from the empty string that the valid row "empty" decodes to.
  for (const auto& row : malformed) EXPECT_EQ(std::nullopt, DecodeUtf8(row.bytes)) << row.label;
}

// Damaged UTF-8 keeps its characters: only the ill-formed bytes become U+FFFD, one for
// each longest start that could still have been a character, else one for each byte.
TEST(Text, MalformedUtf8ReadsAsReplacementCharactersWhereItIsBad) {
  const struct {
    const char* label;
    // The literal for the lone continuations is split before its b because a hex escape takes in
    // every hex digit after it, so \xBFb would be read as one number too large for a char.
    std::string bytes;
    // E6 97 could still have begun a character, so "cut short by a letter" gives one U+FFFD for
    // both bytes. A0 can never follow ED, so in the encoded surrogate none of the three bytes
    // joins another and each gets its own.
    std::u32string text;
  } rows[] = {
      {"well-formed", "caf\xC3\xA9 \xF0\x9F\x98\x80", U"caf\u00E9 \U0001F600"},
      {"Latin-1 byte", "caf\xE9 ok", U"caf\uFFFD ok"},
      {"lone continuations", "a\x80\xBF" "b", U"a\uFFFD\uFFFDb"},
      {"cut short by a letter", "\xE6\x97z", U"\uFFFDz"},
      {"cut short at the end", "z\xF0\x9F\x98", U"z\uFFFD"},
      {"cut short by a lead", "\xE6\xE6\x97\xA5", U"\uFFFD\u65E5"},
      {"overlong slash", "\xC0\xAF/", U"\uFFFD\uFFFD/"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80x", U"\uFFFD\uFFFD\uFFFDx"},
      {"last below the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"bytes never in UTF-8", "\xF5\xFF", U"\uFFFD\uFFFD"},
      {"empty", "", U""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, DecodeUtf8Replacing(row.bytes)) << row.label;
    // Ties the two decoders together: where nothing had to be replaced the strict one must agree,
    // and otherwise it must refuse. This works only while no row's input holds a genuine U+FFFD
    // (EF BF BD), which is valid UTF-8 and would land in the wrong branch.
    if (row.text.find(U'\uFFFD') == std::u32string::npos) {
      EXPECT_EQ(row.text, DecodeUtf8(row.bytes)) << row.label;
    } else {
      EXPECT_EQ(std::nullopt, DecodeUtf8(row.bytes)) << row.label;
    }
  }
}

// A code point past U+FFFF takes two units. For U+1F600, subtracting 0x10000 leaves 0xF600; its
// upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
TEST(Text, Utf16RoundTrips) {
  const struct {
    const char* label;
    std::u16string utf16;
    std::u32string text;
    std::string utf8;
  } rows[] = {
      {"ASCII", u"a.txt", U"a.txt", "a.txt"},
      {"Latin", u"caf\u00E9", U"caf\u00E9", "caf\xC3\xA9"},
      {"last of the BMP", u"\uFFFD", U"\uFFFD", "\xEF\xBF\xBD"},
      {"surrogate pair", u"\U0001F600!", U"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {"last code point", u"\U0010FFFF", U"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"empty", u"", U"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, DecodeUtf16(row.utf16)) << row.label;
    EXPECT_EQ(row.utf16, EncodeUtf16(row.text)) << row.label;
    // EncodeUtf8 also accepts UTF-16 directly, and must join a pair into one four-byte character
    // instead of encoding its halves.
    EXPECT_EQ(row.utf8, EncodeUtf8(row.utf16)) << row.label;
  }
}

TEST(Text, UnpairedSurrogatesReadAsReplacementCharacters) {
  const struct {
    const char* label;
    std::u16string utf16;
    std::u32string text;
  } rows[] = {
      {"high at the end", {u'a', 0xD83D}, U"a\uFFFD"},
      {"high before a letter", {0xD83D, u'a'}, U"\uFFFDa"},
      {"low alone", {0xDE00, u'a'}, U"\uFFFDa"},
      {"low before high", {0xDE00, 0xD83D}, U"\uFFFD\uFFFD"},
      {"two highs, then a low", {0xD83D, 0xD83D, 0xDE00}, U"\uFFFD\U0001F600"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, DecodeUtf16(row.utf16)) << row.label;
    // Nothing is encoded back to UTF-16 here, since the replaced unit is lost. Instead the direct
    // route from UTF-16 to UTF-8 must replace the same units as the route through code points.
    EXPECT_EQ(EncodeUtf8(row.text), EncodeUtf8(row.utf16)) << row.label;
  }
}

TEST(Text, CodePagesThroughThePlatformsConverter) {
  const struct {
    // Each text is a single character, because Encode takes one code point while Decode takes a
    // whole byte string.
    unsigned code_page;
    std::u32string text;
    std::optional<std::string> bytes;
  } encoded[] = {
      {1252, U"\u20AC", "\x80"},
      {1252, U"\u00FF", "\xFF"},
      {1251, U"\u0416", "\xC6"},
      {932, U"\u65E5", "\x93\xFA"},
      {949, U"\uD55C", "\xC7\xD1"},
      {1252, U"\u0100", std::nullopt},       // not in the code page
      {936, U"\U0001F600", std::nullopt},   // beyond the BMP, a surrogate pair to the system
  };
  for (const auto& row : encoded) {
    const CodePageConverter converter(row.code_page);
    // The unary plus turns the char32_t into a plain integer, so that the failure message shows
    // its number.
    EXPECT_EQ(row.bytes, converter.Encode(row.text[0])) << row.code_page << " U+" << std::hex << +row.text[0];
    if (row.bytes) {
      EXPECT_EQ(row.text, converter.Decode(*row.bytes)) << row.code_page;
    }
  }
  // Bytes without a meaning in the code page refuse the whole string: in the 932 row the good "a"
  // is not returned, because 93 lacks its second byte.
  const struct {
    const char* label;
    unsigned code_page;
    std::string bytes;
  } no_text[] = {
      {"932 lone lead byte", 932, "a\x93"},
      {"1253 undefined byte", 1253, "\xAA"},
  };
  for (const auto& row : no_text) {
    EXPECT_EQ(std::nullopt, CodePageConverter(row.code_page).Decode(row.bytes)) << row.label;
  }
  // A code page without a converter fails in the constructor, so a caller finds out before
  // converting anything.
  EXPECT_THROW(CodePageConverter(42), std::runtime_error);
}

}  // namespace
}  // namespace addon
