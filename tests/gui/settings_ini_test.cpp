// The window's remembered forms: written and read back, found by folder, and a damaged text
// read as far as it can be.
#include <gtest/gtest.h>

#include <string>

#include "tools/addon-pack-gui/settings_ini.h"

namespace addon::gui {
namespace {

// Checks the list of forms the window remembers, one for each folder with the last used first, and
// the INI text it is kept in. Remember and RememberBuilt put a form at the front, Find looks one
// up by folder, and Text and Parse carry the list to a string and back. Parse takes any text and
// keeps what it can read. This form fills every field and holds brackets, '=' and quotes, which
// the text format has to carry unharmed.
const PackForm kClip{.folder = "C:\\Users\\me\\clip [old]", .name = "clip saver", .version = "1.2",
                     .kind = "element", .install_folder = "clip", .code_page = 1251, .level = 4,
                     .output = "C:\\Users\\me\\caf\xC3\xA9-setup.exe", .publisher = "Clip = Works",
                     .copyright = "\xC2\xA9 2026", .icon = "C:\\art\\clip.ico",
                     .sign_command = "signtool sign /f \"C:\\my key.pfx\" /fd sha256 {}"};
// Leaves the code page and the identity unset, so that reading back must also keep unset values
// unset.
const PackForm kPlain{.folder = "D:\\plain", .name = "plain", .version = "", .install_folder = "plain",
                      .output = "D:\\plain-setup.exe"};

TEST(RememberedForms, TextReadsBackAsTheForms) {
  RememberedForms remembered;
  remembered.Remember(kPlain);
  remembered.Remember(kClip);
  const RememberedForms read = RememberedForms::Parse(remembered.Text());
  // The form remembered last comes first, and the text keeps that order.
  EXPECT_EQ(read.forms(), (std::vector<PackForm>{kClip, kPlain}));
  EXPECT_TRUE(remembered.Text().starts_with("[C:\\Users\\me\\clip [old]]\nname=clip saver\n")) << remembered.Text();
}

TEST(RememberedForms, FoundByWindowsFolderWhateverItsSpelling) {
  RememberedForms remembered;
  remembered.Remember(kClip);
  // Case, the kind of slash and a trailing separator make no difference, and the form comes back
  // with its folder as first spelled.
  EXPECT_EQ(remembered.Find("c:/users/ME/CLIP [old]\\"), kClip);
  // The whole folder has to match; the beginning of a remembered one is not enough.
  EXPECT_EQ(remembered.Find("C:\\Users\\me\\clip"), std::nullopt);
}

TEST(RememberedForms, LastUsedFirstAndOldestForgotten) {
  RememberedForms remembered;
  // Three more than the list can hold, so the oldest have to drop out while it is being filled.
  for (std::size_t i = 0; i < kMaxRememberedFolders + 3; ++i) {
    remembered.Remember(PackForm{.folder = "C:\\f" + std::to_string(i)});
  }
  PackForm again = kPlain;
  remembered.Remember(again);
  again.name = "plain, renamed";
  // The same folder replaces its entry and moves to the front instead of taking a second place, so
  // the last folder of the loop is still right behind it.
  remembered.Remember(again);
  ASSERT_EQ(remembered.forms().size(), kMaxRememberedFolders);
  EXPECT_EQ(remembered.forms().front(), again);
  EXPECT_EQ(remembered.forms()[1].folder, "C:\\f" + std::to_string(kMaxRememberedFolders + 2));
  EXPECT_EQ(remembered.Find("C:\\f0"), std::nullopt);
}

TEST(RememberedForms, OnlyAWrittenOutputIsRemembered) {
  PackForm failed = kClip;
  failed.version = "1.3";
  failed.output = "C:\\read-only\\clip-setup.exe";
  const struct {
    const char* row;
    bool remembered_before, written;
    // After a failed build the other fields are still taken over, but the output stays the last
    // one written, or empty if there was none.
    std::string output;
  } cases[] = {
      {"written", true, true, failed.output},
      {"failed, an output written before", true, false, kClip.output},
      {"failed, nothing remembered before", false, false, ""},
  };
  for (const auto& row : cases) {
    RememberedForms remembered;
    if (row.remembered_before) remembered.Remember(kClip);
    remembered.RememberBuilt(failed, row.written);
    const std::optional<PackForm> found = remembered.Find(kClip.folder);
    ASSERT_TRUE(found) << row.row;
    EXPECT_EQ(found->version, "1.3") << row.row;
    EXPECT_EQ(found->output, row.output) << row.row;
    // The build shares its folder with the remembered form, so it must replace that entry and not
    // add one.
    EXPECT_EQ(remembered.forms().size(), 1u) << row.row;
  }
}

TEST(RememberedForms, DamagedTextKeepsWhatCanBeRead) {
  const struct {
    const char* label;
    // A std::string with an explicit length, since the junk row begins with a zero byte at which a
    // plain C string would end.
    std::string ini;
    std::vector<PackForm> forms;
  } cases[] = {
      {"empty", "", {}},
      {"binary junk", std::string("\0\xFF\xFE[\x01=\n\x80]", 9), {}},
      {"values before any section", "name=x\n[D:\\a]\nversion=2\n", {{.folder = "D:\\a", .version = "2"}}},
      {"a section cut short", "[D:\\a\nname=x\n", {}},
      {"an empty section name", "[]\nname=x\n", {}},
      {"a level and a code page that do not fit", "[D:\\a]\nlevel=12\ncodepage=65001\n",
       {{.folder = "D:\\a"}}},
      {"a line that is no UTF-8 is left out", "[D:\\a]\nname=caf\xE9\nversion=3\n",
       {{.folder = "D:\\a", .version = "3"}}},
      {"unknown keys, comments, lines without '='", "; note\n[D:\\a]\ncolour=red\nname\nkind = element \n",
       {{.folder = "D:\\a", .kind = "element"}}},
      {"a byte-order mark and CRLF", "\xEF\xBB\xBF[D:\\a]\r\nlevel=0\r\n", {{.folder = "D:\\a", .level = 0}}},
      {"a folder twice: the first wins", "[D:\\a]\nname=1\n[d:\\A\\]\nname=2\n", {{.folder = "D:\\a", .name = "1"}}},
  };
  // A bad line costs only itself: level 12 is dropped and the default stays, not the nearest valid
  // level. Values that follow no valid section line belong to no folder and are ignored.
  for (const auto& row : cases) {
    EXPECT_EQ(RememberedForms::Parse(row.ini).forms(), row.forms) << row.label;
  }
}

TEST(RememberedForms, LineBreaksInValuesAreNotWritten) {
  RememberedForms remembered;
  PackForm form = kPlain;
  form.name = "two\nlines";
  remembered.Remember(form);
  // A line break would split the value into two lines of the text, so the name is left out and
  // reads back empty while the other fields remain.
  form.name = "";
  EXPECT_EQ(RememberedForms::Parse(remembered.Text()).forms(), std::vector<PackForm>{form});
}

}  // namespace
}  // namespace addon::gui
