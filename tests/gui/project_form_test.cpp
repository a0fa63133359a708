// The window's form from an add-on folder's addon-pack.ini, and the file written back.
#include "tools/addon-pack-gui/project_form.h"

#include <gtest/gtest.h>

namespace addon::gui {
namespace {

// Checks both directions between the window's form and the text of addon-pack.ini.
// FormFromProjectFile lays the file's values over a form of proposals, and ProjectFileText writes
// a form into the file's existing text, touching only the lines that must change. Both work on
// strings, so no file is read or written here. The saving tests often load a form first, change
// some fields and save over the same text, because a line is kept when its value still means what
// the form says.
constexpr char kFolder[] = "C:\\src\\clip";

// The text starts with a byte-order mark and a comment and ends its lines with CRLF, none of which
// may leak into a value. Quotes keep the spaces around the name, and exclude, which the form has
// no field for, is accepted without a problem.
TEST(ProjectForm, FillsEveryKeyOfTheFormFromTheFile) {
  const std::string file =
      "\xEF\xBB\xBF; the clip saver\r\n[addon]\r\nname = \" clip saver \"\r\nversion = 1.2\r\nkind = element\r\n"
      "folder = clip\\saver\r\ncodepage = 1251\r\nlevel = 4\r\nout = ..\\clip-setup.exe\r\nexclude = *.psd\r\n";
  const PackForm expected{.folder = kFolder, .name = " clip saver ", .version = "1.2", .kind = "element",
                          .install_folder = "clip\\saver", .code_page = 1251u, .level = 4,
                          .output = "C:\\src\\clip\\..\\clip-setup.exe"};
  EXPECT_EQ(FormFromProjectFile(file, PackForm{.folder = kFolder}), expected);
}

TEST(ProjectForm, KeepsTheProposalsForWhatTheFileLacksAndAnAbsoluteOut) {
  const PackForm proposed{.folder = "/home/a/clip", .name = "clip", .install_folder = "clip", .level = 9,
                          .output = "/home/a/clip-setup.exe"};
  // Starting from the proposals shows that the install folder and level 9, which the file does not
  // mention, survive.
  PackForm expected = proposed;
  expected.name = "clip saver";
  expected.output = "/tmp/x.exe";
  EXPECT_EQ(FormFromProjectFile("[addon]\nname = clip saver\nout = /tmp/x.exe\n", proposed), expected);
}

TEST(ProjectForm, FillsTheIdentityWithARelativeIconJoinedToTheFolder) {
  const std::string file =
      "[addon]\npublisher = Clip Works\ncopyright = \"\xC2\xA9 2026 \"\nicon = art\\clip.ico\n"
      "sign-command = osslsigncode sign -in {} -out {}.signed && mv {}.signed {}\n";
  PackForm expected{.folder = kFolder};
  expected.publisher = "Clip Works";
  expected.copyright = "\xC2\xA9 2026 ";
  expected.icon = "C:\\src\\clip\\art\\clip.ico";
  // The value runs to the end of the line, with its braces and "&&" taken literally.
  expected.sign_command = "osslsigncode sign -in {} -out {}.signed && mv {}.signed {}";
  EXPECT_EQ(FormFromProjectFile(file, PackForm{.folder = kFolder}), expected);
  // A path with a drive is absolute, so it must not be joined to the folder.
  expected.icon = "D:\\clip.ico";
  EXPECT_EQ(FormFromProjectFile("[addon]\nicon = D:\\clip.ico\n", PackForm{.folder = kFolder})->icon, expected.icon);
}

// A cleared identity value loses its line: an empty icon or sign-command is one create refuses,
// and a relative icon that still names the form's file keeps its line as it is.
TEST(ProjectForm, SavingTheIdentityKeepsARelativeIconAndDropsClearedValues) {
  const std::string existing =
      "[addon]\nname = clip\npublisher = Clip Works\nicon = art\\clip.ico\nsign-command = sign {}\n";
  // Loading turns the icon into C:\src\clip\art\clip.ico, so saving has to recognise that path as
  // the file's own art\clip.ico to leave the line alone.
  PackForm form = *FormFromProjectFile(existing, PackForm{.folder = kFolder});
  form.publisher = "Clip Works Ltd";
  form.sign_command.clear();
  form.copyright = "\xC2\xA9 2026";
  EXPECT_EQ(ProjectFileText(existing, form),
            "[addon]\nname = clip\npublisher = Clip Works Ltd\nicon = art\\clip.ico\nkind = add\n"
            "copyright = \xC2\xA9 2026\n");
  form.icon.clear();
  form.publisher.clear();
  // This save starts again from the original text, not from the result above, so the publisher and
  // icon lines are there to be removed.
  EXPECT_EQ(ProjectFileText(existing, form), "[addon]\nname = clip\nkind = add\ncopyright = \xC2\xA9 2026\n");
}

// One bad value is enough to give no form at all, so the window never shows a half-filled one.
// Lines are counted from 1 with the section line included, and a repeated key is reported at its
// second place.
TEST(ProjectForm, AFileWithProblemsFillsNothingAndNamesThem) {
  const struct {
    const char* file;
    const char* problem;
  } rows[] = {
      {"[addon]\nlevel = 12\n", "addon-pack.ini line 2: level 12 is not 0-9"},
      {"[addon]\ncodepage = 437\n", "addon-pack.ini line 2: code page 437 is not one the installer reads"},
      {"[addon]\nname = a\nname = b\n", "addon-pack.ini line 3: name given twice (first on line 2)"},
      {"name = a\n", "addon-pack.ini line 1: \"name\" before the [addon] section"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> problems;
    EXPECT_EQ(FormFromProjectFile(row.file, PackForm{.folder = kFolder}, &problems), std::nullopt) << row.file;
    EXPECT_EQ(problems, std::vector<std::string>{row.problem}) << row.file;
  }
}

// The version line keeps its odd spacing and its comment because its value is unchanged, while the
// changed name is rewritten as "name = clip saver". Resetting the code page removes its line, and
// exclude stays though the form does not know it. New keys go after the last line with content,
// before the closing blank line.
TEST(ProjectForm, SavingKeepsCommentsOrderAndUnchangedLinesAndChangesTheRest) {
  const std::string existing =
      "# built by the release script\n"
      "[addon]\n"
      "version   =   1.2   ; as typed\n"
      "name=clip\n"
      "; the installer's folder\n"
      "folder = clip\n"
      "codepage = 1252\n"
      "out = ../clip-setup.exe\n"
      "exclude = *.psd\n"
      "\n";
  PackForm form = *FormFromProjectFile(existing, PackForm{.folder = "/src/clip"});
  form.name = "clip saver";
  form.code_page.reset();
  form.level = 3;
  EXPECT_EQ(ProjectFileText(existing, form),
            "# built by the release script\n"
            "[addon]\n"
            "version   =   1.2   ; as typed\n"
            "name = clip saver\n"
            "; the installer's folder\n"
            "folder = clip\n"
            "out = ../clip-setup.exe\n"
            "exclude = *.psd\n"
            "kind = add\n"
            "level = 3\n"
            "\n");
}

TEST(ProjectForm, SavingWritesANewFileAndAFileWithoutASection) {
  const PackForm form{.folder = kFolder, .name = " padded ", .version = "1.0", .install_folder = "clip",
                      .code_page = 1250u, .output = "C:\\out\\clip.exe"};
  // An empty text has no line ending to follow, so CRLF is used. The padded name is quoted, or its
  // spaces would be lost on reading.
  EXPECT_EQ(ProjectFileText("", form),
            "[addon]\r\nname = \" padded \"\r\nversion = 1.0\r\nkind = add\r\nfolder = clip\r\ncodepage = 1250\r\n"
            "out = C:\\out\\clip.exe\r\n");
  // The note had no line end, so one is added, then a blank line and the new section. The empty
  // version and install folder get no line.
  EXPECT_EQ(ProjectFileText("; notes only", PackForm{.folder = kFolder, .name = "n"}),
            "; notes only\r\n\r\n[addon]\r\nname = n\r\nkind = add\r\n");
  // Here the file's own LF is followed and its byte-order mark kept, even though its last line had
  // no end.
  EXPECT_EQ(ProjectFileText("\xEF\xBB\xBF[addon]\nname = n", PackForm{.folder = kFolder, .name = "m"}),
            "\xEF\xBB\xBF[addon]\nname = m\nkind = add\n");
}

TEST(ProjectForm, WhatIsSavedReadsBackAsTheForm) {
  const PackForm forms[] = {
      {.folder = kFolder, .name = "clip saver", .version = "2", .kind = "element", .install_folder = "a\\b",
       .code_page = 932u, .level = 0, .output = "D:\\x.exe"},
      {.folder = kFolder, .name = "\"quoted\"", .version = " 1 ", .output = "rel\\x.exe"},
      {.folder = kFolder, .name = "n", .output = "D:\\x.exe", .publisher = " Clip Works ", .copyright = "\xC2\xA9",
       .icon = "D:\\clip.ico", .sign_command = "sign \"{}\""},
  };
  for (const PackForm& form : forms) {
    PackForm expected = form;
    // Reading joins a relative output to the folder, so this one comes back as
    // C:\src\clip\rel\x.exe.
    if (form.output == "rel\\x.exe") expected.output = std::string(kFolder) + "\\rel\\x.exe";
    EXPECT_EQ(FormFromProjectFile(ProjectFileText("", form), PackForm{.folder = kFolder}), expected) << form.name;
    // Saving over older values shows that none survives: a form without a code page must not read
    // back 1252, nor one with the default level read back 5.
    EXPECT_EQ(FormFromProjectFile(ProjectFileText("[addon]\nname = old\nlevel = 5\ncodepage = 1252\n", form),
                                  PackForm{.folder = kFolder}),
              expected)
        << form.name;
  }
}

}  // namespace
}  // namespace addon::gui
