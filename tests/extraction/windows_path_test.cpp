// Windows' path rules: the full-path rule for paths read from the registry (ANSI and
// UTF-16), and as the installer applies them to UTF-16 paths: folder parts, the MAX_PATH
// limit, the extended-length form and temporary names.
#include "extraction/windows_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytes.h"

namespace addon {
namespace {

// A char stream has no operator<< for UTF-16 strings, so failure messages need the path as narrow
// text first.
std::string Shown(std::u16string_view text) { return test::ShownUtf16(text); }

// The parent keeps its closing '\' or ':', so parent plus file name gives the path back: "C:x"
// splits into "C:" and "x". A path that already ends in '\' is its own parent, so a caller
// climbing folder by folder must drop that '\' first or it stays where it is.
TEST(WindowsPath, ParentPart) {
  struct Row {
    std::u16string path, parent;
  };
  const Row rows[] = {
      {u"C:\\docs\\free\\readme.txt", u"C:\\docs\\free\\"},
      {u"C:\\docs\\free\\", u"C:\\docs\\free\\"},
      {u"C:x", u"C:"},
      {u"readme.txt", u""},
      {u"", u""},
      // The second character of "ソ" in code page 932 is the byte of '\', but in UTF-16
      // it is one character: the folder is "ソフト", the file "readme.txt".
      {u"C:\\a\\\u30BD\u30D5\u30C8\\readme.txt", u"C:\\a\\\u30BD\u30D5\u30C8\\"},
      {u"C:\\a\\\u8868.txt", u"C:\\a\\"},
      {u"a/b", u""},  // '/' is no separator here: the installer makes folders at '\' only
  };
  for (const Row& row : rows) EXPECT_EQ(ParentPart(row.path), row.parent) << Shown(row.path);
}

TEST(FullWindowsPath, Rule) {
  struct Row {
    const char* label;
    std::string path;
    bool full;
  };
  // The device and verbatim rows need a rule of their own: read as a share, "\\.\C:\Orvalin" would
  // have server "." and share "C:", and "\\?\UNC\server\share" server "?" and share "UNC", both
  // non-empty.
  const Row rows[] = {
      {"drive root", "C:\\", true},
      {"folder on a drive", "C:\\Program Files\\Orvalin\\", true},
      {"lower-case drive", "d:\\Orvalin", true},
      {"drive with slash", "C:/Orvalin/", true},
      {"dot-dot below a drive root stays on that drive", "C:\\..\\Orvalin", true},
      {"UNC share", "\\\\server\\share", true},
      {"UNC folder", "\\\\server\\share\\Orvalin\\", true},
      {"UNC with slashes", "//server/share/Orvalin", true},
      {"empty", "", false},
      {"relative name", "Orvalin", false},
      {"relative folder", "Orvalin\\", false},
      {"dot level", ".\\Orvalin", false},
      {"dot-dot level", "..\\Orvalin", false},
      {"drive-relative", "C:Orvalin", false},
      {"drive alone", "C:", false},
      {"rooted on the current drive", "\\Orvalin", false},
      {"rooted with slash", "/Orvalin", false},
      {"no drive letter before the colon", "1:\\Orvalin", false},
      {"two letters before the colon", "CD:\\Orvalin", false},
      {"server without share", "\\\\server", false},
      {"server and separator only", "\\\\server\\", false},
      {"empty share", "\\\\server\\\\Orvalin", false},
      {"empty server", "\\\\\\share\\Orvalin", false},
      {"two separators alone", "\\\\", false},
      {"device path", "\\\\.\\C:\\Orvalin", false},
      {"verbatim path", "\\\\?\\C:\\Orvalin", false},
      {"verbatim UNC", "\\\\?\\UNC\\server\\share", false},
      {"NT object path", "\\??\\C:\\Orvalin", false},
      {"leading blank", " C:\\Orvalin", false},
      {"unexpanded variable", "%USERPROFILE%\\Documents", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsFullWindowsPath(row.path), row.full) << row.label << ": " << row.path;
    // Copying char by char is a correct conversion only while the rows are pure ASCII; paths with
    // other characters belong in the Utf16 test below.
    const std::u16string wide(row.path.begin(), row.path.end());
    EXPECT_EQ(IsFullWindowsPath(wide), row.full) << row.label << " (UTF-16): " << row.path;
  }
}

// In UTF-16, whatever the characters of the folders.
TEST(FullWindowsPath, Utf16) {
  EXPECT_TRUE(IsFullWindowsPath(u"C:\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B \U0001F600"));
  EXPECT_TRUE(IsFullWindowsPath(u"\\\\\u8868\\\u30BD\u30D5\u30C8"));
  // U+0414 is a letter in Unicode, so a check that asked for any letter before the colon would
  // wrongly accept it.
  EXPECT_FALSE(IsFullWindowsPath(u"\u0414:\\x")) << "no ASCII drive letter";
  EXPECT_FALSE(IsFullWindowsPath(u"\u30BD\u30D5\u30C8\\x"));
}

TEST(WindowsPath, MaxPathCountsUtf16UnitsAndLeavesRoomForTheZero) {
  const std::u16string drive = u"C:\\";
  struct Row {
    const char* label;
    std::u16string path;
    bool fits;
  };
  // The drive prefix takes 3 units, so 256 more make 259, the longest that fits beside the closing
  // zero. The emoji row has 3 + 255 + 1 = 259 characters, but the surrogate pair makes it 260
  // units. The double-byte row would fail if bytes of an ANSI code page were counted.
  const Row rows[] = {
      {"259 characters", drive + std::u16string(256, u'a'), true},
      {"260 characters", drive + std::u16string(257, u'a'), false},
      {"259 double-byte characters", drive + std::u16string(256, u'\u8868'), true},
      {"an emoji is two units", drive + std::u16string(255, u'a') + u"\U0001F600", false},
      {"empty", u"", true},
  };
  for (const Row& row : rows) EXPECT_EQ(FitsMaxPath(row.path), row.fits) << row.label;
  EXPECT_EQ(kMaxPath, 260u);
}

// A share's two leading backslashes are replaced by "\\?\UNC\", not kept behind it.
// IsFullWindowsPath refuses the results, so a path has to be checked before it is converted.
TEST(WindowsPath, ExtendedLengthForm) {
  EXPECT_EQ(ExtendedLengthForm(u"C:\\docs\\free\\"), u"\\\\?\\C:\\docs\\free\\");
  EXPECT_EQ(ExtendedLengthForm(u"\\\\server\\share\\docs"), u"\\\\?\\UNC\\server\\share\\docs");
}

// The number is written in plain decimal without padding, so different numbers give different
// names. The name has no folder; it can be appended directly to what ParentPart returns when that
// ends in '\'.
TEST(WindowsPath, TemporaryNames) {
  EXPECT_EQ(TemporaryName(0), u"~addon-install.0.part");
  EXPECT_EQ(TemporaryName(17), u"~addon-install.17.part");
  EXPECT_EQ(TemporaryName(999), u"~addon-install.999.part");
}

}  // namespace
}  // namespace addon
