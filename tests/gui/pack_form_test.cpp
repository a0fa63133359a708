// The packer window's proposals and the arguments it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/names.h"
#include "tests/support/files.h"
#include "tools/addon-pack-gui/pack_form.h"

namespace addon::gui {
namespace {

// Checks the functions that take the packer window from a chosen folder to create's argument list.
// A path is split into its last level and its parent, from which the install folder and the output
// are proposed; the form's texts and the names found in the folder then decide whether a code page
// is needed and which one, and CreateArgs turns the form into arguments. Most checks are tables
// whose rows are compared with EXPECT, so one wrong row is reported with its input or label and
// the rest still run. Only the NamesBelow test writes to disk, in a temporary folder.
TEST(PackForm, LevelsOfWindowsPaths) {
  const struct {
    const char* path;
    // Empty for a drive root, which has no level to name; a trailing separator does not count as
    // an empty level.
    const char* last;
    // Keeps its backslash only for a drive root, since "C:" alone would mean the current folder of
    // that drive. The root is its own parent, and a bare name has none.
    const char* parent;
  } cases[] = {
      {"C:\\Users\\me\\clip saver", "clip saver", "C:\\Users\\me"},
      {"C:\\Users\\me\\clip\\", "clip", "C:\\Users\\me"},
      {"C:\\clip", "clip", "C:\\"},
      {"C:\\", "", "C:\\"},
      {"D:/work/clip", "clip", "D:/work"},
      {"\\\\server\\share\\clip", "clip", "\\\\server\\share"},
      {"clip", "clip", ""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(LastLevel(row.path), row.last) << row.path;
    EXPECT_EQ(ParentOf(row.path), row.parent) << row.path;
  }
}

// Each refused character becomes one '-', so "a:b|c?d*e" gives "a-b-c-d-e". Spaces and dots at the
// end go in any mixture, as in "  spaced .. ". What is left empty, or names a device even with an
// extension, falls back to "addon".
TEST(PackForm, ProposedInstallFolderPassesTheFolderRule) {
  const struct {
    const char* folder_name;
    const char* proposed;
  } cases[] = {
      {"clip-saver", "clip-saver"},
      {"clip saver", "clip saver"},
      {"a:b|c?d*e", "a-b-c-d-e"},
      {"\"quoted\" <x>", "-quoted- -x-"},
      {"version 2.", "version 2"},
      {"  spaced .. ", "spaced"},
      {"..", "addon"},
      {"", "addon"},
      {"CON", "addon"},
      {"lpt1.txt", "addon"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& row : cases) {
    const std::string proposed = ProposedInstallFolder(row.folder_name);
    EXPECT_EQ(proposed, row.proposed) << row.folder_name;
    // The proposal has to pass the same check as a typed folder, so a replacement that breaks a
    // rule fails here even if the table expects it.
    EXPECT_EQ(FolderProblem(proposed), std::nullopt) << row.folder_name;
  }
}

TEST(PackForm, ProposedOutputIsBesideTheAddonFolder) {
  EXPECT_EQ(ProposedOutput("C:\\Users\\me\\clip saver"), "C:\\Users\\me\\clip saver-setup.exe");
  EXPECT_EQ(ProposedOutput("C:\\Users\\me\\clip\\"), "C:\\Users\\me\\clip-setup.exe");
  // The parent "C:\" already ends in a separator, so joining must not add a second one.
  EXPECT_EQ(ProposedOutput("C:\\clip"), "C:\\clip-setup.exe");
  // A root has no last level to build a name from, so the fallback "addon" is used, as for the
  // install folder.
  EXPECT_EQ(ProposedOutput("C:\\"), "C:\\addon-setup.exe");
}

TEST(PackForm, CodePageOnlyForNamesBeyondAscii) {
  const PackForm ascii{.name = "clip", .version = "1.2", .install_folder = "clip"};
  EXPECT_FALSE(NeedsCodePage(ascii, {"readme.txt", "skins\\dark.ini"}));
  EXPECT_TRUE(NeedsCodePage(ascii, {"readme.txt", "caf\xC3\xA9.txt"}));
  PackForm named = ascii;
  named.version = "1.2 \xCE\xB2";  // beta
  // With no file names at all, the version alone must be enough to ask for a code page.
  EXPECT_TRUE(NeedsCodePage(named, {}));
  // Back to plain ASCII first: the version left from the step above would make the next check pass
  // whatever the install folder holds.
  named = ascii;
  named.install_folder = "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF";
  EXPECT_TRUE(NeedsCodePage(named, {}));
}

// The system's code page wins when it can write every name; otherwise another supported one that
// can is proposed. Code page 932 has Greek letters, so a Japanese system keeps it for Greek names.
TEST(PackForm, ProposedCodePageHoldsEveryName) {
  const PackForm form{.name = "clip", .version = "1", .install_folder = "clip"};
  const struct {
    const char* label;
    std::vector<std::string> names;
    unsigned system;
    // Empty when no single code page holds all the names together, even if each name alone would
    // have one, as with Cyrillic and Thai.
    std::optional<unsigned> proposed;
  } cases[] = {
      {"the system's when it holds them", {"caf\xC3\xA9.txt"}, 1252, 1252},
      {"the system's, double-byte", {"\xE6\x97\xA5\xE6\x9C\xAC.txt"}, 932, 932},
      {"Cyrillic on a Western system", {"\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF.txt"}, 1252, 1251},
      {"Greek on a Japanese system", {"\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4 \xCE\xB5.txt"}, 932, 932},
      {"Japanese on a Western system", {"\xE3\x81\x82.txt"}, 1252, 932},
      {"an unsupported system code page", {"caf\xC3\xA9.txt"}, 65001, 1252},
      {"no code page holds Cyrillic and Thai together", {"\xD0\xBA.txt", "\xE0\xB8\x81.txt"}, 1251,
       std::nullopt},
      {"no code page holds an emoji", {"\xF0\x9F\x98\x80.txt"}, 1252, std::nullopt},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ProposedCodePage(form, row.names, row.system), row.proposed) << row.label;
  }
}

// The file name is plain ASCII here, so only the form's own name can rule out the system's 1252
// and lead to 1251.
TEST(PackForm, ProposedCodePageHoldsTheTextsToo) {
  const PackForm form{.name = "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF", .version = "1", .install_folder = "clip"};
  EXPECT_EQ(ProposedCodePage(form, {"readme.txt"}, 1252), 1251u);
  EXPECT_FALSE(HoldsAll(1252, form, {"readme.txt"}));
  EXPECT_TRUE(HoldsAll(1251, form, {"readme.txt"}));
}

TEST(PackForm, NamesBelowAreEntryNames) {
  const test::TempFolder dir("pack-form");
  test::WriteFileText(dir.path() / "readme.txt", "r");
  test::WriteFileText(dir.path() / "skins" / "dark.ini", "d");
  std::vector<std::string> names = NamesBelow(dir.path());
  // A directory walk has no promised order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"readme.txt", "skins", "skins\\dark.ini"}));
  EXPECT_EQ(NamesBelow(dir.path() / "missing"), std::vector<std::string>{});
  // The second argument caps the number of names, not the depth: the folder has three entries, two
  // of them at the top level, and one comes back.
  EXPECT_EQ(NamesBelow(dir.path(), 1).size(), 1u);
}

TEST(PackForm, CreateArgumentsNameEveryValue) {
  PackForm form{.folder = "-clip", .name = "clip saver", .version = "1.2", .kind = "element",
                .install_folder = "clip", .level = 5, .output = "C:\\out\\clip-setup.exe"};
  // The "--" ends the options, so a folder called "-clip" is taken as the folder and not as an
  // option.
  EXPECT_EQ(CreateArgs(form), (pack::Args{"--name", "clip saver", "--version", "1.2", "--kind",
                                          "element", "--folder", "clip", "--level", "5", "--out",
                                          "C:\\out\\clip-setup.exe", "--", "-clip"}));
  form.code_page = 1251;
  const pack::Args args = CreateArgs(form);
  // Four option and value pairs come first, which puts the code page at positions 8 and 9, ahead
  // of the level. Without a code page the option is left out altogether.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 8, args.begin() + 10),
            (std::vector<std::string>{"--codepage", "1251"}));
}

// The identity's values are passed only when given, an empty one being create's default (no
// publisher, the stub's icon, no signing); over a project file every one is passed, an empty
// one empty, which clears the file's value.
TEST(PackForm, CreateArgumentsNameTheIdentityGiven) {
  const PackForm base{.folder = "C:\\clip", .name = "clip", .version = "1", .install_folder = "clip",
                      .output = "C:\\clip-setup.exe"};
  const pack::Args plain = CreateArgs(base);
  // Builds the expected list by putting the given options after the first eight arguments (name,
  // version, kind and folder) and before the level. A change to that order in CreateArgs has to be
  // followed here.
  const auto with = [&](std::initializer_list<std::string> identity) {
    pack::Args args(plain.begin(), plain.begin() + 8);
    args.insert(args.end(), identity);
    args.insert(args.end(), plain.begin() + 8, plain.end());
    return args;
  };
  const std::string sign = "osslsigncode sign -in {} -out {}.signed && mv {}.signed {}";
  const struct {
    const char* label;
    PackForm form;
    pack::Args args;
    bool over_project_file = false;
  } rows[] = {
      {"none", base, plain},
      {"publisher only",
       [&] { PackForm f = base; f.publisher = "Clip Works"; return f; }(),
       with({"--publisher", "Clip Works"})},
      {"every one, in create's order",
       [&] {
         PackForm f = base;
         // The quotes must arrive unchanged: the arguments are a list of separate strings, so
         // nothing is escaped.
         f.publisher = "Clip \"Works\"";
         f.copyright = "\xC2\xA9 2026 Clip Works";
         f.icon = "C:\\art\\clip.ico";
         f.sign_command = sign;
         f.code_page = 1252;
         return f;
       }(),
       with({"--publisher", "Clip \"Works\"", "--copyright", "\xC2\xA9 2026 Clip Works", "--icon",
             "C:\\art\\clip.ico", "--sign-command", sign, "--codepage", "1252"})},
      {"icon and signing",
       [&] { PackForm f = base; f.icon = "-dash.ico"; f.sign_command = "sign {}"; return f; }(),
       with({"--icon", "-dash.ico", "--sign-command", "sign {}"})},
      {"none, over a project file", base,
       with({"--publisher", "", "--copyright", "", "--icon", "", "--sign-command", ""}), true},
      {"publisher only, over a project file",
       [&] { PackForm f = base; f.publisher = "Clip Works"; return f; }(),
       with({"--publisher", "Clip Works", "--copyright", "", "--icon", "", "--sign-command", ""}), true},
  };
  for (const auto& row : rows) EXPECT_EQ(CreateArgs(row.form, row.over_project_file), row.args) << row.label;
}

TEST(PackForm, IdentityTextsNeedNoCodePage) {
  PackForm form{.name = "clip", .version = "1", .install_folder = "clip"};
  form.publisher = "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xBF";  // written in UTF-16, whatever the code page
  form.copyright = "\xC2\xA9";
  EXPECT_FALSE(NeedsCodePage(form, {"readme.txt"}));
}

}  // namespace
}  // namespace addon::gui
