// addon-pack create run as a program: round trips through list and verify, the same bytes
// for the same input whatever the number of threads, the progress line, the options'
// forms, warnings, excludes, an interrupted pack, and the stub installed with the packer.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/verified_listing.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// "12.1 KiB (12,416 bytes)", as the packer words a size below 1 MiB ("512 bytes" below 1 KiB).
std::string KibAndBytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  char kib[32];
  std::snprintf(kib, sizeof kib, "%.1f KiB", static_cast<double>(bytes) / 1024);
  std::string digits = std::to_string(bytes);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return std::string(kib) + " (" + digits + " bytes)";
}

TEST(AddonPack, CreateListVerifyRoundTrip) {
  Workspace ws;
  const std::vector<std::pair<std::string, std::string>> files = {
      // file path below the add-on folder, the EntryName it becomes
      {"b", "b"},
      {"C", "C"},
      {"a/z", "a\\z"},
      {"a.txt", "a.txt"},
      {"_x", "_x"},
      {"deep/er/f.bin", "deep\\er\\f.bin"},
      {"\xC3\xA4.txt", "\xE4.txt"},  // UTF-8 'ä' in code page 1252
      {"empty", "empty"}};
  std::map<std::string, Bytes> contents;
  std::uint32_t seed = 1;
  for (const auto& [path, name] : files) {
    contents[name] = path == "empty" ? Bytes{} : test::PatternBytes(1000 * seed, seed);
    WriteFileBytes(ws.addon() / path, contents[name]);
    ++seed;
  }
  const fs::path out = ws.out_dir() / "setup.exe";

  const RunResult create = ws.Pack(
      Inserted(Replaced(ws.CreateArgs(out), "--name", "Caf\xC3\xA9 Addon"), {"--codepage", "1252"}));
  ASSERT_EQ(0, create.exit_code) << create.err;
  EXPECT_EQ("", create.out);
  EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir()));
  EXPECT_EQ("addon-pack: wrote \"" + out.string() + "\": 8 files packed, 0 skipped, 27.3 KiB (28,000 bytes) in, " +
                KibAndBytes(fs::file_size(out)) + " out\n",
            create.err);

  // Entries sorted by the bytes of their names; each inflates to its file.
  const Bytes package = ReadFileBytes(out);
  const PackageListing listing = test::VerifiedListing(MemorySource(package));
  const std::vector<std::string> order = {
      "C", "_x", "a.txt", "a\\z", "b", "deep\\er\\f.bin", "empty", "\xE4.txt"};
  ASSERT_EQ(order.size(), listing.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const EntryInfo& e = listing.entries[i];
    EXPECT_EQ(order[i], e.EntryName) << "entry " << i;
    const Bytes stream(package.begin() + static_cast<std::ptrdiff_t>(e.Offset),
                       package.begin() + static_cast<std::ptrdiff_t>(e.Offset) + e.EntrySize);
    EXPECT_EQ(contents[order[i]], test::ZlibInflate(stream)) << order[i];
    EXPECT_EQ(0xDA, stream[1]) << order[i] << ": level 9 by default";
  }
  EXPECT_EQ(4096, listing.trailer.DataOffset);
  EXPECT_EQ("Caf\xE9 Addon", listing.trailer.Name);
  EXPECT_EQ(ReadFileBytes(ws.stub()), Bytes(package.begin(), package.begin() + 4096));

  const RunResult verify = ws.Pack({"verify", out.string()});
  EXPECT_EQ(0, verify.exit_code) << verify.err;
  EXPECT_EQ("OK: 8 entries, 27.3 KiB (28,000 bytes) installed\nStub: " + UnknownStubLine(ws.stub()) + "\n",
            verify.out);

  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(0, list.exit_code) << list.err;
  std::uint64_t compressed = 0;
  for (const EntryInfo& e : listing.entries) compressed += static_cast<std::uint64_t>(e.EntrySize);
  const std::string stub_field = "Stub:       " + UnknownStubLine(ws.stub()) + "\n";
  for (const std::string& field : {std::string("Version:    1.2\n"), std::string("Kind:       add\n"),
                                   std::string("Folder:     free\n"), std::string("DataOffset: 4096\n"),
                                   "Entries:    8, 27.3 KiB (28,000 bytes) installed, " + KibAndBytes(compressed) +
                                       " compressed\n",
                                   stub_field}) {
    EXPECT_NE(list.out.find(field), std::string::npos) << field << " in\n" << list.out;
  }
  // Without --codepage, bytes over 127 are shown escaped; with it, in the terminal's encoding.
  const RunResult list_utf8 =
      ws.Execute("LC_ALL=C.UTF-8 " + ShellQuoted(ADDON_PACK), {"list", "--codepage=1252", out.string()});
  EXPECT_EQ(0, list_utf8.exit_code) << list_utf8.err;
  EXPECT_NE(list.out.find("Name:       Caf\\xE9 Addon\n"), std::string::npos) << list.out;
  EXPECT_NE(list_utf8.out.find("Name:       Caf\xC3\xA9 Addon\n"), std::string::npos) << list_utf8.out;
  for (const EntryInfo& e : listing.entries) {
    const auto line = [&](const std::string& shown) {
      std::ostringstream text;
      text << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  " << shown << "\n";
      return text.str();
    };
    const bool latin = e.EntryName == "\xE4.txt";
    EXPECT_NE(list.out.find(line(latin ? "\\xE4.txt" : e.EntryName)), std::string::npos)
        << e.EntryName << " in\n" << list.out;
    EXPECT_NE(list_utf8.out.find(line(latin ? "\xC3\xA4.txt" : e.EntryName)), std::string::npos)
        << e.EntryName << " in\n" << list_utf8.out;
  }
}

TEST(AddonPack, SameInputGivesIdenticalOutput) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "x/one.txt", test::PatternBytes(50000, 1));
  WriteFileBytes(ws.addon() / "two.txt", test::PatternBytes(3000, 2));
  // The same files made in the other order in a second folder.
  const fs::path second = ws.root() / "addon2";
  WriteFileBytes(second / "two.txt", test::PatternBytes(3000, 2));
  WriteFileBytes(second / "x/one.txt", test::PatternBytes(50000, 1));

  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(ws.out_dir() / "1.exe")).exit_code);
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(ws.out_dir() / "2.exe")).exit_code);
  auto args = ws.CreateArgs(ws.out_dir() / "3.exe");
  args.back() = second.string();
  ASSERT_EQ(0, ws.Pack(args).exit_code);
  const Bytes first = ReadFileBytes(ws.out_dir() / "1.exe");
  EXPECT_EQ(first, ReadFileBytes(ws.out_dir() / "2.exe"));
  EXPECT_EQ(first, ReadFileBytes(ws.out_dir() / "3.exe"));
}

TEST(AddonPack, LevelAndEqualsFormAndOverwrite) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(10000));
  const fs::path out = ws.out_dir() / "setup.exe";
  WriteFileBytes(out, Bytes(100000, 'O'));  // an older, longer file is replaced whole
  const RunResult run =
      ws.Pack({"create", "--stub=" + ws.stub().string(), "--name=N", "--version=", "--kind=add",
               "--folder=", "--level=0", "--out=" + out.string(), ws.addon().string()});
  ASSERT_EQ(0, run.exit_code) << run.err;
  const Bytes package = ReadFileBytes(out);
  const PackageListing listing = test::VerifiedListing(MemorySource(package));
  EXPECT_EQ("", listing.trailer.Folder);
  EXPECT_EQ("", listing.trailer.Version);
  ASSERT_EQ(1u, listing.entries.size());
  EXPECT_EQ(0x01, package[listing.entries[0].Offset + 1]) << "level 0 header";
  EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir()));
}

TEST(AddonPack, SameBytesWhateverTheNumberOfThreads) {
  Workspace ws;
  // Entries of every kind of size, in an order that keeps the later ones waiting for their
  // turn: large ones first (deflated in blocks, more of them than are in flight at once),
  // an empty one, many small ones.
  std::vector<std::pair<std::string, Bytes>> files = {
      {"a-large.bin", test::Noise(3 << 20, 1)},
      {"b-text.txt", test::PatternBytes(2 << 20, 2)},
      {"c-large.bin", test::Noise(1500000, 3)},
      {"d-empty", {}},
  };
  for (int i = 0; i < 12; ++i) {
    files.push_back(
        {"e\\small-" + std::to_string(10 + i), test::PatternBytes(5000 * i + 1, 10 + i)});
  }
  test::WriteEntriesAsFiles(ws.addon(), files);

  const struct {
    const char* threads;
    const char* out;
  } kRuns[] = {{"1", "1.exe"}, {"2", "2.exe"}, {"4", "4.exe"}, {"16", "16.exe"}};
  for (const auto& run : kRuns) {
    const RunResult create =
        ws.Pack(Inserted(ws.CreateArgs(ws.out_dir() / run.out), {"--threads", run.threads}));
    ASSERT_EQ(0, create.exit_code) << run.threads << " threads: " << create.err;
    EXPECT_TRUE(create.err.starts_with("addon-pack: wrote ")) << run.threads << " threads: "
                                                               << create.err;
    EXPECT_EQ(1, std::count(create.err.begin(), create.err.end(), '\n'))
        << run.threads << " threads: no progress line off a terminal: " << create.err;
  }
  // The same bytes as the package built in memory, one entry after the other.
  const Bytes expected =
      BuildPackage(ReadFileBytes(ws.stub()), {"My Addon", "1.2", "add", "free", 0}, files);
  for (const auto& run : kRuns) {
    EXPECT_EQ(expected, ReadFileBytes(ws.out_dir() / run.out)) << run.threads << " threads";
  }
  // Every scratch file is gone.
  EXPECT_EQ((std::set<std::string>{"1.exe", "2.exe", "4.exe", "16.exe"}),
            FolderListing(ws.out_dir()));
}

TEST(AddonPack, ProgressLineOnlyOnATerminal) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.bin", test::Noise(300000, 1));
  WriteFileBytes(ws.addon() / "b.txt", test::PatternBytes(1000, 2));
  // `script` gives the command a terminal; stdout goes elsewhere, so what script passes
  // on is what went to stderr.
  std::string command = ShellQuoted(ADDON_PACK);
  for (const std::string& a : ws.CreateArgs(ws.out_dir() / "tty.exe"))
    command += " " + ShellQuoted(a);
  const RunResult tty = ws.Execute("script", {"-qec", command + " >/dev/null", "/dev/null"});
  ASSERT_EQ(0, tty.exit_code) << tty.err;
  EXPECT_NE(tty.out.find("\r100% 2/2 files, 293.9 KiB of 293.9 KiB in, "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("/s, 0:00 left"), std::string::npos) << tty.out;

  const RunResult piped = ws.Pack(ws.CreateArgs(ws.out_dir() / "piped.exe"));
  ASSERT_EQ(0, piped.exit_code) << piped.err;
  EXPECT_EQ(std::string::npos, piped.err.find('\r')) << piped.err;
  EXPECT_EQ(ReadFileBytes(ws.out_dir() / "tty.exe"), ReadFileBytes(ws.out_dir() / "piped.exe"));
}

TEST(AddonPack, OutputWithoutAFolderPartGoesToTheCurrentFolder) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(1000));
  const RunResult run = ws.Pack(Replaced(ws.CreateArgs("x"), "--out", "setup.exe"));
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(0, ws.Pack({"verify", (ws.root() / "setup.exe").string()}).exit_code);
}

// Warnings do not stop packing; -q keeps them back.
TEST(AddonPack, WarningsTable) {
  const struct {
    const char* label;
    const char* option;
    std::string value;
    std::string warning;
  } cases[] = {
      {"empty name", "--name", "", "--name is empty: the host will not record the install"},
      {"empty version", "--version", "", "--version is empty: the host will not record the install"},
      {"empty folder", "--folder", "",
       "--folder is empty: the files go straight into the add-on root that every add-on shares"},
      {"long path", "--folder", std::string(100, 'f'),
       "\"" + std::string(60, 'n') + "\" is 161 characters with the folder: below a typical "
       "Documents folder it passes Windows' 260-character limit"},
  };
  for (const auto& row : cases) {
    Workspace ws;
    WriteFileBytes(ws.addon() / std::string(60, 'n'), {1});
    const auto args = Replaced(ws.CreateArgs(ws.out_dir() / "setup.exe"), row.option, row.value);
    // -W makes the warning a problem, listed as one and counted, before anything is written
    // (a dry run too); -q does not keep problems back. Either may come before the command.
    std::vector<std::string> before_command = {"-qW"};
    before_command.insert(before_command.end(), args.begin(), args.end());
    for (const auto& strict : {Inserted(args, {"-W"}), Inserted(args, {"--warnings-as-errors"}), before_command,
                               Inserted(args, {"-W", "--dry-run"})}) {
      const RunResult failed = ws.Pack(strict);
      EXPECT_EQ(1, failed.exit_code) << row.label;
      EXPECT_EQ("addon-pack: warning: " + row.warning + "\naddon-pack: 1 problem, nothing written\n", failed.err)
          << row.label;
      EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
    }
    const RunResult run = ws.Pack(args);
    EXPECT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("addon-pack: warning: " + row.warning + "\naddon-pack: wrote "))
        << row.label << ": " << run.err;
    const RunResult quiet_run = ws.Pack(Inserted(args, {"-q"}));
    EXPECT_EQ(0, quiet_run.exit_code) << row.label;
    EXPECT_EQ("", quiet_run.err) << row.label;
  }
}

TEST(AddonPack, ExcludeRulesTable) {
  const std::vector<std::string> kFiles = {
      "keep.txt", ".git/config", ".git/objects/ab", "sub/.svn/x", ".hg/y", "sub/.DS_Store",
      "Thumbs.db", "sub/desktop.ini", "notes.txt~", "build/x.o", "src/y.o", "docs/a.md",
      "sub/docs/b.md", "git/kept"};
  const struct {
    const char* label;
    std::vector<std::string> options;
    std::string listed;  // --dry-run's file list, names only
    std::string skipped;
  } cases[] = {
      {"default excludes", {}, "build\\x.o docs\\a.md git\\kept keep.txt src\\y.o sub\\docs\\b.md ",
       " files packed, 8 skipped"},
      {"no default excludes", {"--no-default-excludes"},
       ".git\\config .git\\objects\\ab .hg\\y Thumbs.db build\\x.o docs\\a.md git\\kept "
       "keep.txt notes.txt~ src\\y.o sub\\.DS_Store sub\\.svn\\x sub\\desktop.ini sub\\docs\\b.md ",
       " files packed, 0 skipped"},
      {"a name at any depth, a folder at the top",
       {"--exclude", "*.o", "--exclude=/docs/"},
       "git\\kept keep.txt sub\\docs\\b.md ", " files packed, 11 skipped"},
      {"a path", {"--exclude", "sub/docs/*.md"}, "build\\x.o docs\\a.md git\\kept keep.txt src\\y.o ",
       " files packed, 9 skipped"},
  };
  Workspace ws;
  for (const std::string& f : kFiles) WriteFileBytes(ws.addon() / f, {1});
  for (const auto& row : cases) {
    auto options = row.options;
    options.push_back("--dry-run");
    const RunResult run = ws.Pack(Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), options));
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    std::istringstream lines(run.out);
    std::string size, name, names;
    while (lines >> size >> name) names += name + " ";
    EXPECT_EQ(row.listed, names) << row.label;
    EXPECT_NE(run.err.find(row.skipped), std::string::npos) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("addon-pack: dry run, nothing written: ")) << run.err;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
}

TEST(AddonPack, VerboseNamesEachFile) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", {1});
  WriteFileBytes(ws.addon() / "sub/b.txt", {2});
  const RunResult run = ws.Pack(Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"-v"}));
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_TRUE(run.err.starts_with("a.txt\nsub\\b.txt\naddon-pack: wrote ")) << run.err;
}

// A dangling link that an exclude leaves out (an editor's lock link, a backup) is never
// looked up, so it is no problem.
TEST(AddonPack, DanglingLinkAnExcludeLeavesOutIsNoProblem) {
  const struct {
    const char* label;
    const char* link;
    std::vector<std::string> options;
  } rows[] = {
      {"a default exclude", "notes.txt~", {}},
      {"a given exclude", ".#notes.txt", {"--exclude", ".#*"}},
  };
  for (const auto& row : rows) {
    Workspace ws;
    WriteFileBytes(ws.addon() / "notes.txt", {1});
    fs::create_symlink("root@host.1234", ws.addon() / row.link);
    const RunResult run = ws.Pack(Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), row.options));
    EXPECT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir())) << row.label;
  }
}

// A pack stopped by a signal removes its temporary files and exits with 128 + the signal.
TEST(AddonPack, InterruptedPackLeavesNoTemporaryFile) {
  Workspace ws;
  WriteLargeAddon(ws);
  auto command = Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"--threads", "2"});
  command.insert(command.begin(), ADDON_PACK);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const WatchedRun run = InterruptWhenWriting(command, ws.root(), ws.out_dir(), signal_number);
    EXPECT_EQ(128 + signal_number, run.exit_code) << "signal " << signal_number;
    EXPECT_EQ("addon-pack: interrupted\n", run.err) << "signal " << signal_number;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << "signal " << signal_number;
  }
}

// Ctrl-C while the progress line shows: the line is ended before the word, so neither the
// word nor the shell's prompt lands on it (the terminal turns "\n" into "\r\n").
TEST(AddonPack, InterruptedProgressLineIsEnded) {
  Workspace ws;
  WriteLargeAddon(ws);
  auto command = Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"--threads", "2"});
  command.insert(command.begin(), ADDON_PACK);
  const WatchedRun run = InterruptWhenWriting(command, ws.root(), ws.out_dir(), SIGINT, true);
  EXPECT_EQ(130, run.exit_code);
  EXPECT_TRUE(run.err.starts_with("\r")) << run.err;
  EXPECT_TRUE(run.err.ends_with(" left   \r\naddon-pack: interrupted\r\n")) << run.err;
  EXPECT_TRUE(FolderListing(ws.out_dir()).empty());
}

// A packer laid out as installed, PREFIX/bin/addon-pack with its stub in
// PREFIX/share/addon-pack/: without --stub, create packs behind that stub, also when run
// through a link in another folder; a --stub given still wins.
struct InstalledStubRow {
  const char* label;
  bool through_link;  // run as a link in another folder
  bool stub_given;    // --stub names the workspace's stub
};

const InstalledStubRow kInstalledStubRows[] = {
    {"installed program", false, false},
    {"link to the installed program", true, false},
    {"--stub given", false, true},
};

TEST(AddonPack, WithoutStubTheInstalledOneIsUsed) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(3000, 5));
  const fs::path prefix = ws.root() / "prefix", link = ws.root() / "elsewhere/addon-pack";
  fs::create_directories(prefix / "bin");
  fs::copy_file(ADDON_PACK, prefix / "bin/addon-pack");
  const Bytes installed_stub = PeStub(2048, 7);
  WriteFileBytes(prefix / "share/addon-pack/Addons_install.exe", installed_stub);
  fs::create_directories(link.parent_path());
  fs::create_symlink(prefix / "bin/addon-pack", link);

  for (const InstalledStubRow& row : kInstalledStubRows) {
    const fs::path out = ws.out_dir() / "setup.exe";
    const auto args = row.stub_given ? ws.CreateArgs(out) : Without(ws.CreateArgs(out), "--stub");
    const fs::path program = row.through_link ? link : prefix / "bin/addon-pack";
    const RunResult run = ws.Execute(ShellQuoted(program.string()), args);
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    const Bytes package = ReadFileBytes(out);
    const Bytes stub = row.stub_given ? ReadFileBytes(ws.stub()) : installed_stub;
    EXPECT_EQ(static_cast<std::int32_t>(stub.size()),
              test::VerifiedListing(MemorySource(package)).trailer.DataOffset)
        << row.label;
    EXPECT_EQ(stub, Bytes(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(stub.size())))
        << row.label;
  }
}

}  // namespace
}  // namespace addon::test
