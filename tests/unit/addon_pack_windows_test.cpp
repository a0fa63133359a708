// The Windows build of addon-pack, run under Wine beside the Linux one: the same bytes and
// checks, Ctrl-C, paths and names in code pages, and excludes that ignore case. With the
// cross build at hand only.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "packing/deflate_job.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/verified_listing.h"
#include "tests/unit/addon_pack_workspace.h"

#ifdef ADDON_PACK_EXE

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// The Windows build of the packer, run under Wine, writes the same bytes.
TEST(AddonPackOnWindows, SameBytesAsOnLinuxAndSameChecks) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(30000, 1));
  WriteFileBytes(ws.addon() / "sub/b.bin", test::PatternBytes(500, 2));
  WriteFileBytes(ws.addon() / "sub/c.bin", test::PatternBytes(kMinBlockedEntrySize + 1000, 3));  // in blocks
  // Relative paths: the Windows program sees the workspace as its current folder.
  const std::vector<std::string> linux_args = {
      "create", "--stub", "stub.exe", "--name", "My Addon", "--version",     "1.2",
      "--kind", "add",    "--folder", "free",   "--out",    "out/linux.exe", "addon"};
  std::vector<std::string> windows_args = Replaced(linux_args, "--out", "out/windows.exe");
  const std::string windows_pack = ShellQuoted(ADDON_WINE_RUN) + " " + ShellQuoted(ADDON_PACK_EXE);

  ASSERT_EQ(0, ws.Pack(linux_args).exit_code);
  const RunResult create = ws.Execute(windows_pack, windows_args);
  ASSERT_EQ(0, create.exit_code) << create.err;
  EXPECT_EQ(ReadFileBytes(ws.out_dir() / "linux.exe"), ReadFileBytes(ws.out_dir() / "windows.exe"));

  const RunResult verify = ws.Execute(windows_pack, {"verify", "out/linux.exe"});
  EXPECT_EQ(0, verify.exit_code) << verify.err;
  EXPECT_EQ("OK: 3 entries, 1.0 MiB (1,080,076 bytes) installed\r\nStub: " +
                UnknownStubLine(ws.stub()) + "\r\n",
            verify.out);

  fs::remove(ws.out_dir() / "windows.exe");
  const RunResult bad = ws.Execute(windows_pack, Replaced(windows_args, "--stub", "none.exe"));
  EXPECT_EQ(1, bad.exit_code);
  EXPECT_EQ("addon-pack: stub \"none.exe\" does not exist\r\naddon-pack: 1 problem, nothing written\r\n", bad.err);
  EXPECT_EQ(std::set<std::string>{"linux.exe"}, FolderListing(ws.out_dir()));

  // Windows matches names ignoring case: neither the stub nor the add-on folder is hidden
  // from --out by a change of case.
  const RunResult upper_stub = ws.Execute(windows_pack, Replaced(windows_args, "--out", ".\\STUB.exe"));
  EXPECT_NE(std::string::npos, upper_stub.err.find("is the stub")) << upper_stub.err;
  const RunResult upper_dir =
      ws.Execute(windows_pack, Replaced(windows_args, "--out", ".\\ADDON\\setup.exe"));
  EXPECT_NE(std::string::npos, upper_dir.err.find("lies inside the add-on folder")) << upper_dir.err;
  EXPECT_EQ(ReadFileBytes(ws.root() / "stub.exe"), PeStub());
}

// Wine turns SIGINT into the console's Ctrl-C event, so the Windows build's console
// handler runs: it stops the packing thread, removes the scratch files and exits with 130.
TEST(AddonPackOnWindows, CtrlCLeavesNoTemporaryFile) {
  Workspace ws;
  WriteLargeAddon(ws);
  const std::vector<std::string> command = {
      ADDON_WINE_RUN, ADDON_PACK_EXE, "create",  "--stub", "stub.exe", "--name",
      "N",            "--version",    "1",       "--kind", "add",      "--folder",
      "f",            "--threads",    "2",       "--out",  "out/setup.exe", "addon"};
  const WatchedRun run = InterruptWhenWriting(command, ws.root(), ws.out_dir(), SIGINT);
  EXPECT_EQ(130, run.exit_code);
  EXPECT_TRUE(run.err.ends_with("addon-pack: interrupted\r\n")) << run.err;
  EXPECT_TRUE(FolderListing(ws.out_dir()).empty());
}

// Paths and names beyond ASCII: a source folder, a stub and an output path that no ANSI
// code page holds all of, names and texts in 1252 and in 932; the same bytes from both builds.
TEST(AddonPackOnWindows, SameBytesForNamesInCodePages) {
  Workspace ws;
  const std::string home = "Jos\xC3\xA9 \xE6\x97\xA5\xD0\xBF";  // José 日п
  fs::create_directories(ws.root() / home);
  fs::copy_file(ws.stub(), ws.root() / home / "st\xC3\xBC" "b.exe");
  const struct {
    const char* code_page;
    std::vector<std::string> files;
    const char *name, *folder;
  } rows[] = {
      {"1252", {"caf\xC3\xA9.txt", "\xC3\x89t\xC3\xA9/\xC5\x93uvre \xE2\x82\xAC.ini", "plain.txt"},
       "Caf\xC3\xA9", "Th\xC3\xA9"},
      {"932", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xEF\xBD\xB6\xEF\xBE\x85/\xEF\xBC\xA1.ini"},
       "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xA1\xA8", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
  };
  const std::string windows_pack = "LC_ALL=C.UTF-8 " + ShellQuoted(ADDON_WINE_RUN) + " " +
                                   ShellQuoted(ADDON_PACK_EXE);
  for (const auto& row : rows) {
    const std::string source = home + "/add-on " + row.code_page + " \xD1\x84";
    std::uint32_t seed = 1;
    for (const std::string& file : row.files) WriteFileBytes(ws.root() / source / file, test::PatternBytes(700, seed++));
    const auto args = [&](const std::string& out) {
      return std::vector<std::string>{
          "create",   "--codepage", row.code_page, "--stub",  home + "/st\xC3\xBC" "b.exe",
          "--name",   row.name,     "--version",   "1",       "--kind",
          "add",      "--folder",   row.folder,    "--out",   home + "/" + out,
          source};
    };
    const std::string linux_out = std::string("linux ") + row.code_page + ".exe";
    const std::string windows_out = std::string("\xD0\xBE\xD0\xBA\xD0\xBD\xD0\xB0 ") + row.code_page + ".exe";
    const RunResult linux_run = ws.Pack(args(linux_out));
    ASSERT_EQ(0, linux_run.exit_code) << row.code_page << ": " << linux_run.err;
    const RunResult windows_run = ws.Execute(windows_pack, args(windows_out));
    ASSERT_EQ(0, windows_run.exit_code) << row.code_page << ": " << windows_run.err;
    const Bytes linux_bytes = ReadFileBytes(ws.root() / home / linux_out);
    EXPECT_EQ(linux_bytes, ReadFileBytes(ws.root() / home / windows_out)) << row.code_page;
    EXPECT_EQ(row.files.size(), test::VerifiedListing(MemorySource(linux_bytes)).entries.size()) << row.code_page;
  }
}

// The Windows packer's excludes: the default ones and given patterns ignore case there, as
// Windows' names do, and a pattern may take '\' between levels.
TEST(AddonPackOnWindows, ExcludesIgnoreCaseAndTakeBackslashes) {
  Workspace ws;
  for (const char* file : {"keep.txt", "Desktop.ini", "sub/thumbs.db", "a.psd", "src/deep/x.c", "src/y.c"})
    WriteFileBytes(ws.addon() / file, {1});
  const struct {
    const char* label;
    std::vector<std::string> options;
    std::string listed;  // --dry-run's file list, names only
  } rows[] = {
      {"the default excludes in other case", {}, "a.psd keep.txt src\\deep\\x.c src\\y.c "},
      {"a pattern in other case", {"--exclude", "*.PSD"}, "keep.txt src\\deep\\x.c src\\y.c "},
      {"a path with '\\'", {"--exclude", "src\\deep"}, "a.psd keep.txt src\\y.c "},
  };
  const std::string windows_pack = ShellQuoted(ADDON_WINE_RUN) + " " + ShellQuoted(ADDON_PACK_EXE);
  for (const auto& row : rows) {
    std::vector<std::string> args = {"create", "--stub", "stub.exe", "--name", "N", "--version", "1", "--kind",
                                     "add", "--folder", "f", "--dry-run", "--out", "out/setup.exe", "addon"};
    args = Inserted(args, row.options);
    const RunResult run = ws.Execute(windows_pack, args);
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    std::istringstream lines(run.out);
    std::string size, name, names;
    while (lines >> size >> name) names += name + " ";
    EXPECT_EQ(row.listed, names) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
}

}  // namespace
}  // namespace addon::test

#endif  // ADDON_PACK_EXE
