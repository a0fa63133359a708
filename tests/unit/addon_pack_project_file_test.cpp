// addon-pack create with a project file (addon-pack.ini), run as a program: the bytes of
// the same flags, its problems listed with the others, and what --dry-run and -v say of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// addon-pack.ini as an author writes it: CR LF, a comment, a text of the code page, a path
// relative to the add-on folder, excludes.
const char kProjectFile[] =
    "; the build of My Addon\r\n"
    "[addon]\r\n"
    "name = Caf\xC3\xA9 Addon\r\n"
    "version = 1.2\r\n"
    "kind = add\r\n"
    "folder = free\\sub\r\n"
    "codepage = 1252\r\n"
    "level = 3\r\n"
    "out = ../out/from-file.exe\r\n"
    "exclude = *.psd\r\n"
    "exclude = drafts/\r\n";

// create from the project file alone writes the bytes the same values give as flags, and
// never packs the file itself.
TEST(AddonPack, ProjectFileGivesTheBytesOfTheSameFlags) {
  Workspace ws;
  const fs::path plain = ws.root() / "plain";  // the same files, without a project file
  for (const fs::path& dir : {ws.addon(), plain}) {
    WriteFileBytes(dir / "a.txt", test::PatternBytes(3000));
    WriteFileBytes(dir / "sub/caf\xC3\xA9.bin", test::PatternBytes(500));
    WriteFileBytes(dir / "art.psd", {1});
    WriteFileBytes(dir / "drafts/x.txt", {2});
  }
  WriteFileBytes(ws.addon() / "addon-pack.ini", test::ToBytes(kProjectFile));
  // From the root: "../out" is the root's out folder only as a path below "addon".
  const RunResult from_file = ws.Pack({"create", "--stub", ws.stub().string(), "addon"});
  ASSERT_EQ(0, from_file.exit_code) << from_file.err;
  const RunResult from_flags = ws.Pack(
      {"create", "--stub", ws.stub().string(), "--name", "Caf\xC3\xA9 Addon", "--version", "1.2", "--kind",
       "add", "--folder", "free\\sub", "--codepage", "1252", "--level", "3", "--out", "out/from-flags.exe",
       "--exclude", "*.psd", "--exclude", "drafts/", "plain"});
  ASSERT_EQ(0, from_flags.exit_code) << from_flags.err;
  const Bytes installer = ReadFileBytes(ws.out_dir() / "from-file.exe");
  EXPECT_EQ(installer, ReadFileBytes(ws.out_dir() / "from-flags.exe"));
  EXPECT_GT(installer.size(), PeStub().size());
  const RunResult listed = ws.Pack({"list", "--codepage", "1252", (ws.out_dir() / "from-file.exe").string()});
  EXPECT_NE(listed.out.find("Caf\xC3\xA9 Addon"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("addon-pack.ini"), std::string::npos) << listed.out;
}

// The file's problems are listed with the others, by file and line, then their count.
TEST(AddonPack, ProjectFileProblemsListedWithTheOthers) {
  const std::string keys =
      " (the keys: name, version, kind, folder, codepage, level, out, exclude, publisher, copyright, icon, "
      "sign-command)\n";
  const struct {
    const char* label;
    std::string file;
    std::vector<std::string> args;  // after "create"
    std::string err;
  } rows[] = {
      {"its lines, its values and a stub that is missing",
       "[addon]\nname = N\nauthor = Varnek\nlevel = x\nname = M\nversion = 1\nkind = add\nfolder = f\n"
       "out = ../out/a.exe\n",
       {"--stub", "missing.exe", "addon"},
       "addon-pack: \"addon/addon-pack.ini\" line 3: unknown key \"author\"" + keys +
           "addon-pack: \"addon/addon-pack.ini\" line 4: level \"x\" is not a digit 0-9\n"
           "addon-pack: \"addon/addon-pack.ini\" line 5: name given twice (first on line 2)\n"
           "addon-pack: stub \"missing.exe\" does not exist\n"
           "addon-pack: 4 problems, nothing written\n"},
      {"values neither it nor the flags give",
       "[addon]\nname = N\nversion 1\n",
       {"--stub", "STUB", "--kind", "add", "addon"},
       "addon-pack: \"addon/addon-pack.ini\" line 3: \"version 1\" is not \"key = value\"\n"
       "addon-pack: no version: give --version or version = ... in \"addon/addon-pack.ini\"\n"
       "addon-pack: no folder: give --folder or folder = ... in \"addon/addon-pack.ini\"\n"
       "addon-pack: no out: give --out or out = ... in \"addon/addon-pack.ini\"\n"
       "addon-pack: 4 problems, nothing written\n"},
  };
  for (const auto& row : rows) {
    Workspace ws;
    WriteFileBytes(ws.addon() / "a.txt", {1});
    WriteFileBytes(ws.addon() / "addon-pack.ini", test::ToBytes(row.file));
    std::vector<std::string> args = {"create"};
    for (const std::string& arg : row.args) args.push_back(WithPaths(arg, ws));
    const RunResult run = ws.Pack(args);
    EXPECT_EQ(1, run.exit_code) << row.label;
    EXPECT_EQ(row.err, run.err) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
}

// --dry-run and -v say which values came from the file, and which a flag replaced.
TEST(AddonPack, DryRunAndVerboseSayWhatCameFromTheProjectFile) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", {1});
  WriteFileBytes(ws.addon() / "addon-pack.ini",
                 test::ToBytes("[addon]\nname = From file\nlevel = 5\nexclude = *.psd\n"));
  const std::string notes = WithPaths(
      "addon-pack: name \"From file\" from \"ADDON/addon-pack.ini\" line 2, in its place \"My Addon\" "
      "from --name\n"
      "addon-pack: level \"5\" from \"ADDON/addon-pack.ini\" line 3\n"
      "addon-pack: exclude \"*.psd\" from \"ADDON/addon-pack.ini\" line 4\n",
      ws);
  const auto args = ws.CreateArgs(ws.out_dir() / "setup.exe");
  const RunResult dry_run = ws.Pack(Inserted(args, {"--dry-run"}));
  ASSERT_EQ(0, dry_run.exit_code) << dry_run.err;
  EXPECT_TRUE(dry_run.err.starts_with(notes)) << dry_run.err;
  EXPECT_NE(dry_run.err.find(WithPaths(
                "warning: \"ADDON/addon-pack.ini\" line 4: exclude \"*.psd\" left out nothing\n", ws)),
            std::string::npos)
      << dry_run.err;
  EXPECT_EQ("1  a.txt\n", dry_run.out) << "the project file is not packed";
  const RunResult all = ws.Pack(Inserted(args, {"--dry-run", "--no-default-excludes"}));
  ASSERT_EQ(0, all.exit_code) << all.err;
  EXPECT_EQ("1  a.txt\n", all.out) << "nor with the other default excludes off";
  const RunResult verbose = ws.Pack(Inserted(args, {"-v"}));
  ASSERT_EQ(0, verbose.exit_code) << verbose.err;
  EXPECT_TRUE(verbose.err.starts_with(notes + "addon-pack: warning: ")) << verbose.err;
  const RunResult plain = ws.Pack(args);
  ASSERT_EQ(0, plain.exit_code) << plain.err;
  EXPECT_EQ(plain.err.find(" from \""), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace addon::test
