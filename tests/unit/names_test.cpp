// The installer's refusal rule and the packer's stricter name rule.
#include "text/message_text.h"
#include "package/names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytes.h"

namespace addon {
namespace {

// Holds the path rules to tables of examples. IsRefusedPath answers yes or no, while
// EntryNameProblem and FolderProblem return the reason for a refusal, or nothing if the name is
// fit. A cross-check then ties them together, so that a name refused by the first is also refused
// by the second, and another holds the UTF-16 form of the rule against the byte form. The last
// tests cover quoting for messages and the trimming of dots and blanks at the end of a path level.
std::string Shown(std::u16string_view text) { return test::ShownUtf16(text); }

using namespace std::string_literals;

// Why the packer refuses a '/' in a name or folder.
const std::string kSlash =
    "holds a '/', which the installer does not take for a folder level (it makes folders only at '\\')";

// A path is refused if it begins with a separator, holds a colon, has a level that is exactly
// "..", or has a level naming a COM or LPT port with a superscript digit. Both '\\' and '/' part
// levels here, so "a/..\\b" is refused, while "..a" and "..." are ordinary names. An empty path
// passes.
TEST(RefusedPath, Rule) {
  struct Row {
    const char* label;
    std::string path;
    bool refused;
  };
  // The bytes B9, B2 and B3 are the superscripts one, two and three in code page 1252. B4 is the
  // near miss, and a second digit after the first makes an ordinary name again.
  const Row rows[] = {
      {"empty", "", false},
      {"plain", "a.txt", false},
      {"sub-folder", "sub\\a.txt", false},
      {"forward slash level", "sub/a.txt", false},
      {"two folder levels", "free\\more", false},
      {"dots inside a name", "a..b", false},
      {"three dots", "...", false},
      {"one dot level", ".\\a", false},
      {"dot-dot prefix of a name", "..a", false},
      {"leading backslash", "\\a", true},
      {"leading slash", "/a", true},
      {"drive letter", "C:a", true},
      {"drive letter and backslash", "c:\\a", true},
      {"colon anywhere", "a:b", true},
      {"stream name", "a.txt:stream", true},
      {"dot-dot alone", "..", true},
      {"dot-dot first", "..\\a", true},
      {"dot-dot in the middle", "a\\..\\b", true},
      {"dot-dot last", "a\\..", true},
      {"dot-dot between slashes", "a/../b", true},
      {"dot-dot with mixed separators", "a/..\\b", true},
      // COM and LPT with a superscript digit (bytes of code page 1252) are devices whose
      // path resolution may not show it; the plain ports are left to that resolution.
      {"LPT superscript one", "LPT\xB9", true},
      {"COM superscript two, lower case, extension", "com\xB2.txt", true},
      {"COM superscript three below a folder", "sub\\CoM\xB3", true},
      {"LPT superscript one, blank before the extension", "lpt\xB9 .log", true},
      {"superscript port as a folder level", "LPT\xB3/x", true},
      {"superscript digit after a longer name", "LPTX\xB9", false},
      {"two superscript digits", "COM\xB9\xB9", false},
      {"other byte after COM", "COM\xB4", false},
      {"plain port is left to where it resolves", "COM1", false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.refused, IsRefusedPath(row.path)) << row.label;
}

TEST(EntryName, FitNames) {
  // The last name holds bytes above 7F that are no valid UTF-8: the rule works on bytes in
  // whatever code page and lets them pass.
  for (const char* name : {"a.txt", "sub\\b.bin", "a b\\c d.txt", "deep\\er\\still\\x", ".hidden",
                           "a..b", "name.with.dots", "\xE4\xF6\xFC.txt"}) {
    EXPECT_EQ(std::nullopt, EntryNameProblem(name)) << name;
  }
}

// Several rows break more than one rule, and the expected text fixes which reason is given. "a:b"
// is told as a drive, as one letter stands before the colon, but "ab:c" as a colon; "/a" and "a/"
// are told by their place and not by the slash; "a\\..\\b" is a '..' level and not one that ends
// in a dot.
TEST(EntryName, UnfitNamesAndTheirReasons) {
  struct Row {
    const char* label;
    // A std::string and not a plain pointer, since the NUL row holds a zero byte that would end a
    // C string early.
    std::string name;
    std::string reason;
  };
  // A device reason shows just the level at fault, so "sub\\con.txt" gives con.txt. Bytes above 7F
  // are spelled out there, B9 as the four characters \xB9, which keeps the message ASCII.
  const Row rows[] = {
      {"empty", "", "is empty"},
      {"bar", "a|b", "holds a '|'"},
      {"colon", "ab:c", "holds a ':'"},
      {"one letter and colon is a drive", "a:b", "begins with a drive"},
      {"drive", "C:a", "begins with a drive"},
      {"ends with backslash", "a\\", "ends with '\\'"},
      {"ends with slash", "a/", "ends with '/'"},
      {"dot-dot level", "a\\..\\b", "has a '..' level"},
      {"dot-dot first", "..\\b", "has a '..' level"},
      {"dot level", "a\\.\\b", "has a '.' level"},
      {"empty level", "a\\\\b", "has an empty level"},
      {"CR", "a\rb", "holds a line break"},
      {"LF", "a\nb", "holds a line break"},
      {"NUL", "a\0b"s, "holds a NUL"},
      {"tab", "a\tb", "holds a control character"},
      {"leading backslash", "\\a", "begins with a separator"},
      {"leading slash", "/a", "begins with a separator"},
      {"star", "a*", "holds a '*'"},
      {"question mark", "a?", "holds a '?'"},
      {"less than", "a<b", "holds a '<'"},
      {"greater than", "a>b", "holds a '>'"},
      {"double quote", "a\"b", "holds a '\"'"},
      {"trailing dot", "a.", "has a level ending in '.' or ' '"},
      {"trailing blank of a folder", "a \\b", "has a level ending in '.' or ' '"},
      {"device name", "NUL", "names a device (NUL)"},
      {"device name with extension", "sub\\con.txt", "names a device (con.txt)"},
      {"COM port", "COM1", "names a device (COM1)"},
      {"LPT port", "lpt9.log", "names a device (lpt9.log)"},
      {"console input", "sub\\CONIN$", "names a device (CONIN$)"},
      {"console output", "conout$", "names a device (conout$)"},
      {"device with blanks before the extension", "sub\\con .txt", "names a device (con .txt)"},
      {"LPT superscript one", "LPT\xB9", "names a device (LPT\\xB9)"},
      {"COM superscript two, extension", "sub\\com\xB2.dat", "names a device (com\\xB2.dat)"},
      {"COM superscript three", "Com\xB3", "names a device (Com\\xB3)"},
      {"LPT superscript three, lower case", "lpt\xB3.txt", "names a device (lpt\\xB3.txt)"},
      {"slash between levels", "a/b", kSlash},
      {"slash after a folder level", "sub\\x/y.txt", kSlash},
  };
  for (const Row& row : rows) EXPECT_EQ(row.reason, EntryNameProblem(row.name)) << row.label;
}

TEST(EntryName, NotDevices) {
  // Near misses: a port needs exactly one digit from 1 to 9, so COM0 and COM10 are free, and CONIN
  // is a device only with its '$' and nothing more. "COM\xB9" "0" is written in two pieces because
  // a hex escape would take the 0 as one more digit.
  for (const char* name : {"CONSOLE", "COM0", "COM10", "LPT", "nullish.txt", "auxiliary", "CONIN", "CONIN$x",
                           "COM\xB9\xB9", "LPT\xB4", "COM\xB9" "0", "xLPT\xB9", "LP\xB9"}) {
    EXPECT_EQ(std::nullopt, EntryNameProblem(name)) << name;
  }
}

TEST(Folder, Rule) {
  struct Row {
    const char* label;
    std::string folder;
    std::optional<std::string> reason;
  };
  // A folder follows the rules for names with two differences seen here: it may be empty, and it
  // may not exceed 255 bytes. The rows with 255 and 256 letters stand on both sides of that limit.
  const Row rows[] = {
      {"empty is fine", "", std::nullopt},
      {"one level", "free", std::nullopt},
      {"two levels", "free\\more", std::nullopt},
      {"dot-dot", "..\\x", "has a '..' level"},
      {"leading separator", "\\x", "begins with a separator"},
      {"drive", "d:x", "begins with a drive"},
      {"trailing separator", "free\\", "ends with '\\'"},
      {"longer than 255", std::string(256, 'f'), "is longer than 255 bytes"},
      {"255 is fine", std::string(255, 'f'), std::nullopt},
      {"slash between levels", "vendor/clip saver", kSlash},
      {"superscript port", "vendor\\LPT\xB9", "names a device (LPT\\xB9)"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.reason, FolderProblem(row.folder)) << row.label;
}

// Whatever the packer accepts, the installer accepts too.
TEST(Names, PackerRuleIsStricterThanRefusalRule) {
  for (const char* name :
       {"a", "a\\b", "x/y", "..a", "a..", "a\\..\\b", "\\a", "c:a", "a:b", "..", "LPT\xB9", "x\\com\xB2.txt"}) {
    // The claim goes one way only. A name that the installer takes asserts nothing here, and the
    // packer may still refuse it, as it does "x/y" for its slash and "a.." for its trailing dots.
    if (IsRefusedPath(name)) {
      EXPECT_TRUE(EntryNameProblem(name).has_value()) << name;
    }
  }
}

TEST(QuotedForMessage, KeepsAMessageOnOneLine) {
  struct Row {
    const char* label;
    std::string text, quoted;
  };
  // Control bytes become escapes, with two hex digits where there is no short form, so 1F is shown
  // as \x1F. Backslashes are not doubled and bytes above 7F stay as they are, so the result is for
  // reading and cannot be turned back reliably.
  const Row rows[] = {
      {"plain", "a.txt", "\"a.txt\""},
      {"backslash kept", "sub\\b", "\"sub\\b\""},
      {"empty", "", "\"\""},
      {"CR LF TAB", "a\r\n\tb", "\"a\\r\\n\\tb\""},
      {"NUL and other control bytes", "a\0\x1F\x7F"s, "\"a\\x00\\x1F\\x7F\""},
      {"8-bit text kept", "\xE4", "\"\xE4\""},
  };
  for (const Row& row : rows) EXPECT_EQ(row.quoted, QuotedForMessage(row.text)) << row.label;
}

// The refusal rule on UTF-16 text: the same rule as on bytes, and a double-byte
// character is never taken for a separator.
TEST(Names, RefusedPathOnUtf16) {
  struct Row {
    std::u16string path;
    bool refused;
  };
  // U+30BD and U+8868 are written in code page 932 as 83 5C and 95 5C, whose second byte equals a
  // backslash. As UTF-16 each is one unit, so only a real separator beside them counts. U+2071 is
  // a superscript letter, not a digit, and makes no port.
  const Row rows[] = {
      {u"", false},
      {u"\u30BD\u30D5\u30C8\\readme.txt", false},
      {u"\u8868.txt", false},
      {u"\u8868\\..\\x", true},
      {u"\u2025\\x", false},  // a two-dot leader is no ".."
      {u"..\\\u8868", true},
      {u"\\\u8868", true},
      {u"/\u8868", true},
      {u"C:\u8868", true},
      {u"\u8868:stream", true},
      {u"\U0001F600\\x.txt", false},
      {u"LPT\u00B9", true},
      {u"sub\\com\u00B2.txt", true},
      {u"COM\u00B3\\x", true},
      {u"COM\u2071", false},
      {u"COM\u00B9\u00B9", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsRefusedPath(row.path), row.refused) << Shown(row.path);
  // Every byte text reads the same widened byte by byte, as code page 1252 reads the bytes
  // the rule looks at.
  for (const char* bytes :
       {"a.txt", "..\\x", "a/../b", "C:x", "\\a", "a:b", "...", "a..b", "sub\\x", "LPT\xB9", "com\xB3.txt", "COM\xB4"}) {
    std::u16string widened;
    // The cast keeps B9 as U+00B9. Where char is signed, widening without it would give FFB9, and
    // the port names would no longer match.
    for (const char c : std::string_view(bytes)) widened += static_cast<unsigned char>(c);
    EXPECT_EQ(IsRefusedPath(widened), IsRefusedPath(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace addon

namespace addon {
namespace {

// The model of Windows' trimming, in both forms of text it is applied to.
TEST(LevelAsFormed, TrimsAtTheEndAndInsideAsWindowsDoes) {
  // At the end of a path all trailing dots and blanks go, so "sub. " becomes "sub". Inside a path
  // one trailing dot goes at most and blanks stay: "sub.." becomes "sub." and "sub ." becomes "sub
  // ". The levels "." and ".." stay whole in both places, and "..." is empty at the end but
  // unchanged inside.
  const struct {
    std::u16string level;
    std::u16string at_end, inside;
  } rows[] = {
      {u"sub", u"sub", u"sub"},       {u"sub.", u"sub", u"sub"},      {u"sub..", u"sub", u"sub."},
      {u"sub ", u"sub", u"sub "},     {u"sub. ", u"sub", u"sub. "},   {u"sub .", u"sub", u"sub "},
      {u".", u".", u"."},             {u"..", u"..", u".."},          {u"...", u"", u"..."},
      {u". .", u"", u". "},           {u"", u"", u""},                {u"a.b", u"a.b", u"a.b"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.at_end, LevelAsFormed(std::u16string_view(row.level), true)) << Shown(row.level);
    EXPECT_EQ(row.inside, LevelAsFormed(std::u16string_view(row.level), false)) << Shown(row.level);
    // A level is reached as made when both places trim it alike: "sub." gives "sub" twice and
    // holds, while "sub.." gives "sub" and "sub." and does not.
    EXPECT_EQ(row.at_end == row.inside, ReachedAsMade(std::u16string_view(row.level))) << Shown(row.level);
    // The levels are plain ASCII, so narrowing them unit by unit loses nothing and the byte form
    // must give the same result.
    const std::string bytes(row.level.begin(), row.level.end());
    EXPECT_EQ(std::string(row.inside.begin(), row.inside.end()), LevelAsFormed(std::string_view(bytes), false))
        << bytes;
  }
}

}  // namespace
}  // namespace addon
