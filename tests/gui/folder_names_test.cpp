// An add-on folder's names as the packer window reads them once per folder, off its own
// thread: what is worked out ahead answers as create's rule does, and a window closed
// while the folder is read stops the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "package/code_page.h"
#include "package/file_io.h"
#include "tests/support/files.h"
#include "tools/addon-pack-gui/pack_form.h"
#include "tools/addon-pack/name_encoding.h"

namespace addon::gui {
namespace {

namespace fs = std::filesystem;

// Code pages the window proposes from, one it never proposes (437, an OEM code page) and
// one no system converts.
std::vector<unsigned> AskedCodePages() {
  std::vector<unsigned> code_pages(pack::kPreferredCodePages.begin(), pack::kPreferredCodePages.end());
  code_pages.insert(code_pages.end(), {437, 12345});
  return code_pages;
}

PackForm Form(const char* name, const char* install_folder) {
  PackForm form;
  form.name = name;
  form.version = "1";
  form.install_folder = install_folder;
  return form;
}

// create's rule: every text, the install folder and every name written in the code page.
bool CreateWrites(unsigned code_page, const PackForm& form, const std::vector<std::string>& names) {
  return pack::CanWriteAll(code_page, {form.name, form.version, form.kind}, {form.install_folder}) &&
         pack::CanWriteAll(code_page, {}, names);
}

TEST(FolderNames, AnswersAsCreateWouldForEveryCodePage) {
  const PackForm ascii = Form("clip", "clip");
  const PackForm cyrillic_name = Form("\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF", "clip");
  const PackForm greek_folder = Form("clip", "\xCE\xB1\xCE\xB2");
  const struct {
    const char* label;
    PackForm form;
    std::vector<std::string> names;
  } cases[] = {
      {"no names", ascii, {}},
      {"ASCII names", ascii, {"readme.txt", "skins", "skins\\dark.ini"}},
      {"a Western name among ASCII ones", ascii, {"readme.txt", "caf\xC3\xA9.txt"}},
      {"a Japanese name", ascii, {"\xE6\x97\xA5\xE6\x9C\xAC.txt"}},
      {"Cyrillic and Thai, which no code page holds together", ascii, {"\xD0\xBA.txt", "\xE0\xB8\x81.txt"}},
      {"an emoji", ascii, {"\xF0\x9F\x98\x80.txt"}},
      {"bytes that are no UTF-8", ascii, {"caf\xE9.txt"}},
      {"a Cyrillic name in the form, ASCII names", cyrillic_name, {"readme.txt"}},
      {"a Cyrillic name in the form, a Western file name", cyrillic_name, {"caf\xC3\xA9.txt"}},
      {"a Greek install folder, a Greek file name", greek_folder, {"\xCE\xB3.txt"}},
  };
  const std::vector<unsigned> asked = AskedCodePages();
  for (const auto& row : cases) {
    // Worked out ahead for the code pages asked, and for none (each asked when needed).
    const FolderNames ahead(row.names, asked), on_demand(row.names, {});
    const bool beyond_ascii =
        !std::all_of(row.names.begin(), row.names.end(), [](const std::string& n) { return IsAscii(n); }) ||
        !IsAscii(row.form.name) || !IsAscii(row.form.install_folder);
    EXPECT_EQ(ahead.NeedCodePage(row.form), beyond_ascii) << row.label;
    EXPECT_EQ(on_demand.NeedCodePage(row.form), beyond_ascii) << row.label;
    for (const unsigned code_page : asked) {
      const bool writes = CreateWrites(code_page, row.form, row.names);
      EXPECT_EQ(ahead.HeldBy(code_page, row.form), writes) << row.label << ", code page " << code_page;
      EXPECT_EQ(on_demand.HeldBy(code_page, row.form), writes) << row.label << ", code page " << code_page;
    }
    for (const unsigned system : {1252u, 1251u, 932u, 65001u}) {
      EXPECT_EQ(ahead.ProposedCodePage(row.form, system), ProposedCodePage(row.form, row.names, system))
          << row.label << ", system code page " << system;
    }
  }
}

TEST(FolderNames, ProposesTheSystemsCodePageWhenItHoldsEverything) {
  const PackForm form = Form("clip", "clip");
  const std::vector<std::string> names = {"caf\xC3\xA9.txt"};
  EXPECT_EQ(FolderNames(names, AskedCodePages()).ProposedCodePage(form, 1252), 1252u);
  EXPECT_EQ(FolderNames(names, AskedCodePages()).ProposedCodePage(form, 1250), 1250u);
  EXPECT_EQ(FolderNames(names, AskedCodePages()).ProposedCodePage(form, 1251), 1252u);
  EXPECT_EQ(FolderNames({"\xD0\xBA.txt", "\xE0\xB8\x81.txt"}, AskedCodePages()).ProposedCodePage(form, 1251),
            std::nullopt);
}

TEST(FolderNames, BelowReadsTheFoldersNames) {
  const test::TempFolder dir("folder-names");
  test::WriteFileText(dir.path() / "readme.txt", "r");
  test::WriteFileText(dir.path() / "skins" / "dark.ini", "d");
  const PackForm form = Form("clip", "clip");
  EXPECT_FALSE(FolderNames::Below(dir.path(), 1252).NeedCodePage(form));

  // A name from UTF-8 text: a narrow string is no UTF-8 path on Windows.
  test::WriteFileText(dir.path() / "skins" / PathFromText("\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF.ini"), "k");
  const FolderNames cyrillic = FolderNames::Below(dir.path(), 1252);
  EXPECT_TRUE(cyrillic.NeedCodePage(form));
  EXPECT_FALSE(cyrillic.HeldBy(1252, form));
  EXPECT_EQ(cyrillic.ProposedCodePage(form, 1252), 1251u);
  EXPECT_FALSE(FolderNames::Below(dir.path() / "missing", 1252).NeedCodePage(form));
}

// A sub-folder that cannot be read hides no name beside it or read after it. (Where the
// tests run with every right, as root, the folders are read and only the names are checked.)
TEST(FolderNames, AnUnreadableSubFolderHidesOnlyItsOwnNames) {
  const test::TempFolder dir("folder-names-unreadable");
  const std::string accented = "men\xC3\xBC.txt";
  for (const char* locked : {"a-locked", "m-locked", "z-locked"}) {
    test::WriteFileText(dir.path() / locked / "inside.txt", "i");
    fs::permissions(dir.path() / locked, fs::perms::none);
  }
  test::WriteFileText(dir.path() / PathFromText(accented), "m");
  test::WriteFileText(dir.path() / "skins" / "dark.ini", "d");
  std::vector<std::string> names = NamesBelow(dir.path());
  for (const char* locked : {"a-locked", "m-locked", "z-locked"}) fs::permissions(dir.path() / locked, fs::perms::all);
  std::sort(names.begin(), names.end());
  for (const std::string& expected : {std::string("a-locked"), accented, std::string("skins"), std::string("skins\\dark.ini")}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " missing";
  }
  EXPECT_TRUE(FolderNames(names, AskedCodePages()).NeedCodePage(Form("clip", "clip")));
  EXPECT_EQ(FolderNames(names, AskedCodePages()).ProposedCodePage(Form("clip", "clip"), 1252), 1252u);
}

TEST(FolderNames, ReadingStopsWhenAsked) {
  const test::TempFolder dir("folder-names-stop");
  for (int i = 0; i < 20; ++i) {
    test::WriteFileText(dir.path() / PathFromText("caf\xC3\xA9 " + std::to_string(i) + ".txt"), "c");
  }
  std::stop_source stop;
  EXPECT_EQ(NamesBelow(dir.path(), 100000, stop.get_token()).size(), 20u);
  stop.request_stop();
  EXPECT_EQ(NamesBelow(dir.path(), 100000, stop.get_token()), std::vector<std::string>{});
  const PackForm form = Form("clip", "clip");
  EXPECT_FALSE(FolderNames::Below(dir.path(), 1252, stop.get_token()).NeedCodePage(form));
}

}  // namespace
}  // namespace addon::gui
