// addon-pack extract run as a program: the files create packed given back, put where
// Windows puts them, names read through the code page, and packages the installer refuses
// refused whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// Every file below `dir`, by its path below it ('/' between levels), with its bytes.
std::map<std::string, Bytes> FilesBelow(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = ReadFileBytes(e.path());
  }
  return files;
}

TEST(AddonPack, ExtractGivesBackWhatCreatePacked) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(100000, 1));
  WriteFileBytes(ws.addon() / "sub/deeper/b.bin", test::Noise(70000, 2));
  WriteFileBytes(ws.addon() / "empty", {});
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  const fs::path into = ws.root() / "x";
  WriteFileBytes(into / "free/a.txt", Bytes(5, 'o'));  // an older file is replaced
  const RunResult run = ws.Pack({"extract", out.string(), into.string()});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("addon-pack: extracted 3 files into \"" + (into / "free").string() + "\"\n", run.err);
  EXPECT_EQ(FilesBelow(ws.addon()), FilesBelow(into / "free"));
  EXPECT_EQ(std::set<std::string>{"free"}, FolderListing(into));
}

// Names Windows takes under another name (a '.' level, the dots a folder level ends in,
// the dots and blanks a file's name ends in) are extracted where Windows puts them.
TEST(AddonPack, ExtractPutsFilesWhereWindowsDoes) {
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  WriteFileBytes(out, BuildPackage(PeStub(), {"N", "1", "add", "free.\\.", 0},
                                   {{"sub.\\a.txt", {1}}, {".\\b.txt. ", {2}}}));
  const fs::path into = ws.root() / "x";
  const RunResult run = ws.Pack({"extract", out.string(), into.string()});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ((std::map<std::string, Bytes>{{"free/sub/a.txt", {1}}, {"free/b.txt", {2}}}), FilesBelow(into));
}

// Packages the installer refuses are refused whole: nothing is written, nothing outside.
TEST(AddonPack, ExtractRefusesWhatTheInstallerRefuses) {
  const struct {
    const char* label;
    std::string folder;
    std::string name;
  } cases[] = {
      {"a '..' name", "free", "..\\..\\evil.txt"},
      {"a '..' level inside", "free", "a\\..\\..\\..\\evil.txt"},
      {"a rooted name", "free", "\\evil.txt"},
      {"a drive", "free", "C:\\evil.txt"},
      {"a stream", "free", "a.txt:evil"},
      {"a '..' folder", "..\\..", "evil.txt"},
      {"a name through a link out", "free", "out\\evil.txt"},
      {"an empty name", "free", ""},
      {"a name of a folder", "free", "sub\\"},
      {"a name beyond ASCII without --codepage", "free", "caf\xE9.txt"},
  };
  for (const auto& row : cases) {
    Workspace ws;
    const fs::path into = ws.root() / "x";
    fs::create_directories(into / "free");
    fs::create_directory_symlink(ws.out_dir(), into / "free/out");
    WriteFileBytes(ws.out_dir() / "setup.exe",
              BuildPackage(PeStub(), {"N", "1", "add", row.folder, 0},
                           {{"ok.txt", {1}}, {row.name, test::PatternBytes(10)}}));
    const auto before = FolderListing(ws.root());
    const RunResult run = ws.Pack({"extract", (ws.out_dir() / "setup.exe").string(), into.string()});
    EXPECT_EQ(1, run.exit_code) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    EXPECT_EQ(before, FolderListing(ws.root())) << row.label;
    EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir())) << row.label;
    EXPECT_EQ(std::set<std::string>{"out"}, FolderListing(into / "free")) << row.label;
  }
}

// Names beyond ASCII come out as the file system's names of the characters the code page
// reads in them, as list shows them; without the right code page nothing is written.
TEST(AddonPack, ExtractNamesThroughTheCodePage) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "caf\xC3\xA9.txt", test::PatternBytes(300, 1));
  WriteFileBytes(ws.addon() / "\xC3\x89t\xC3\xA9/\xC5\x93uvre.ini", test::PatternBytes(30, 2));
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(WithCodePage(Replaced(ws.CreateArgs(out), "--folder", "Th\xC3\xA9"), "1252"))
                   .exit_code);

  const fs::path other = ws.root() / "other";
  const RunResult without = ws.Pack({"extract", out.string(), other.string()});
  EXPECT_EQ(1, without.exit_code);
  EXPECT_NE(std::string::npos,
            without.err.find("addon-pack: Folder \"Th\\xE9\" is not ASCII: give --codepage N"))
      << without.err;
  EXPECT_FALSE(fs::exists(other));
  // Another code page reads other characters in the same bytes.
  const RunResult cyrillic = ws.Pack({"extract", "--codepage=1251", out.string(), other.string()});
  EXPECT_EQ(0, cyrillic.exit_code) << cyrillic.err;
  EXPECT_TRUE(fs::exists(other / "Th\xD0\xB9/caf\xD0\xB9.txt"));

  const fs::path into = ws.root() / "x";
  const RunResult run = ws.Execute("LC_ALL=C.UTF-8 " + ShellQuoted(ADDON_PACK),
                                   {"extract", "--codepage", "1252", "-v", out.string(), into.string()});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(FilesBelow(ws.addon()), FilesBelow(into / "Th\xC3\xA9"));
  EXPECT_NE(std::string::npos, run.err.find("caf\xC3\xA9.txt\n")) << run.err;
}

// A name that is no text of the code page: refused before anything is written.
TEST(AddonPack, ExtractRefusesNamesTheCodePageCannotRead) {
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  WriteFileBytes(out, BuildPackage(PeStub(), {"N", "1", "add", "free", 0},
                                   {{"ok.txt", {1}}, {"\x81.txt", {2}}}));
  const fs::path into = ws.root() / "x";
  const RunResult run = ws.Pack({"extract", "--codepage", "1252", out.string(), into.string()});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("addon-pack: EntryName \"\\x81.txt\" is no text of code page 1252\n"
            "addon-pack: 1 problem, nothing written\n", run.err);
  EXPECT_FALSE(fs::exists(into));
}

}  // namespace
}  // namespace addon::test
