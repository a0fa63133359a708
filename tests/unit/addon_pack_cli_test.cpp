// addon-pack run as a program: create/list/verify round trips, reproducible output, and
// every kind of bad input ending with one "addon-pack: ..." line, a non-zero exit and no
// file left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "package/write_package.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

using test::ReadFileBytes;
using test::ReadFileText;
using test::WriteFileBytes;

struct RunResult {
  int exit_code;
  std::string out, err;
};

// A scratch folder with an add-on folder, a stub and helpers to run addon-pack in it.
class Workspace {
 public:
  Workspace() {
    fs::create_directories(root() / "addon");
    fs::create_directories(root() / "out");
    WriteFileBytes(root() / "stub.exe", test::PatternBytes(4096, 99));
  }
  const fs::path& root() const { return root_.path(); }
  fs::path addon() const { return root() / "addon"; }
  fs::path stub() const { return root() / "stub.exe"; }
  fs::path out_dir() const { return root() / "out"; }

  // Runs `program` with `args` from the workspace's root; stdout and stderr go to files.
  RunResult Execute(const std::string& program, const std::vector<std::string>& args) const {
    std::string command = "cd " + ShellQuoted(root().string()) + " && " + program;
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    const fs::path out = root() / "run.out", err = root() / "run.err";
    command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileText(out), ReadFileText(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
  }
  RunResult Pack(const std::vector<std::string>& args) const {
    return Execute(ShellQuoted(ADDON_PACK), args);
  }

  // The usual create command line; `changes` edits it before it runs.
  std::vector<std::string> CreateArgs(const fs::path& out) const {
    return {"create",    "--stub", stub().string(), "--name",        "My Addon",
            "--version", "1.2",    "--kind",        "add",           "--folder",
            "free",      "--out",  out.string(),    addon().string()};
  }

 private:
  const test::TempFolder root_{"addon-pack-test-"};
};

std::set<std::string> FolderListing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::vector<std::string> Replaced(std::vector<std::string> args, const std::string& option,
                                  const std::string& value) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) args[i + 1] = value;
  }
  return args;
}

// `args` with `options` put right after the command.
std::vector<std::string> Inserted(std::vector<std::string> args,
                                  const std::vector<std::string>& options) {
  args.insert(args.begin() + 1, options.begin(), options.end());
  return args;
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
  EXPECT_EQ("", create.err);
  EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir()));

  // Entries sorted by the bytes of their names; each inflates to its file.
  const Bytes package = ReadFileBytes(out);
  const PackageListing listing = ListPackage(MemorySource(package));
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
  EXPECT_EQ("OK: 8 entries\n", verify.out);

  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(0, list.exit_code) << list.err;
  for (const char* field : {"Version:    1.2\n", "Kind:       add\n",
                            "Folder:     free\n", "DataOffset: 4096\n", "Entries:    8\n"}) {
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
  const PackageListing listing = ListPackage(MemorySource(package));
  EXPECT_EQ("", listing.trailer.Folder);
  EXPECT_EQ("", listing.trailer.Version);
  ASSERT_EQ(1u, listing.entries.size());
  EXPECT_EQ(0x01, package[listing.entries[0].Offset + 1]) << "level 0 header";
  EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir()));
}

TEST(AddonPack, VerifyNamesTheFirstProblemAndWhere) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(10000));
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  Bytes package = ReadFileBytes(out);
  const PackageListing listing = ListPackage(MemorySource(package));
  package[listing.entries[0].Offset + listing.entries[0].EntrySize - 1] ^= 1;  // Adler-32
  WriteFileBytes(out, package);

  const RunResult verify = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, verify.exit_code);
  EXPECT_EQ("", verify.out);
  EXPECT_EQ("addon-pack: \"" + out.string() +
                "\": entry 1 \"a.txt\": damaged zlib stream (incorrect data check)",
            verify.err.substr(0, verify.err.find(" (at offset ")));
  EXPECT_EQ(1, std::count(verify.err.begin(), verify.err.end(), '\n')) << verify.err;

  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(1, list.exit_code);
  EXPECT_NE(list.err.find("damaged zlib stream"), std::string::npos) << list.err;

  WriteFileBytes(out, Bytes(1036, 0));
  const RunResult short_file = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, short_file.exit_code);
  EXPECT_EQ("addon-pack: \"" + out.string() +
                "\": no package trailer (file shorter than 1037 bytes) (at offset 0)\n",
            short_file.err);
}

TEST(AddonPack, HelpDescribesEachCommand) {
  Workspace ws;
  const RunResult help = ws.Pack({"--help"});
  EXPECT_EQ(0, help.exit_code);
  for (const char* word :
       {"create", "--stub", "--level", "--threads N", "list", "verify", "OK: N entries", "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

// The first argument only: after "create", --version is the add-on's.
TEST(AddonPack, VersionIsTheProjects) {
  Workspace ws;
  const RunResult version = ws.Pack({"--version"});
  EXPECT_EQ(0, version.exit_code);
  EXPECT_EQ(std::string("addon-pack ") + ADDON_PROJECT_VERSION + "\n", version.out);
  EXPECT_EQ("", version.err);
}

TEST(AddonPack, SameBytesWhateverTheNumberOfThreads) {
  Workspace ws;
  // Entries of every kind of size, in an order that keeps the later ones waiting for their
  // turn: large ones first (deflated in blocks, and past the 1 MiB an entry waiting for its
  // turn keeps in memory, so they move to scratch files), an empty one, many small ones.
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
    EXPECT_EQ("", create.err) << run.threads << " threads: no progress line off a terminal";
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
  EXPECT_NE(tty.out.find("\r2/2 files, "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" MB in, "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" MB/s"), std::string::npos) << tty.out;

  const RunResult piped = ws.Pack(ws.CreateArgs(ws.out_dir() / "piped.exe"));
  ASSERT_EQ(0, piped.exit_code) << piped.err;
  EXPECT_EQ("", piped.err);
  EXPECT_EQ(ReadFileBytes(ws.out_dir() / "tty.exe"), ReadFileBytes(ws.out_dir() / "piped.exe"));
}

struct BadInput {
  const char* label;
  std::function<std::vector<std::string>(const Workspace&)>
      setup;          // prepares files, gives the arguments
  std::string error;  // part of the one stderr line
};

std::vector<std::string> WithFile(const Workspace& ws, const std::string& name) {
  WriteFileBytes(ws.addon() / "good.txt", {1, 2, 3});
  WriteFileBytes(ws.addon() / name, {4, 5, 6});
  return ws.CreateArgs(ws.out_dir() / "setup.exe");
}

std::vector<std::string> Without(std::vector<std::string> args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  return args;
}

std::vector<std::string> Usual(const Workspace& ws) { return WithFile(ws, "more.txt"); }

std::vector<std::string> WithCodePage(const std::vector<std::string>& args, const std::string& code_page) {
  return Inserted(args, {"--codepage", code_page});
}

// A create whose `option` holds `value`, written in `code_page`, refused with `error`.
BadInput OptionInCodePage(const char* label, const std::string& option, const std::string& value,
                          const std::string& code_page, const std::string& error) {
  return {label,
          [=](const Workspace& ws) { return WithCodePage(Replaced(Usual(ws), option, value), code_page); },
          error};
}

const BadInput kBadInputs[] = {
    {"Name over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--name", std::string(256, 'n')); },
     "--name is longer than 255 bytes (256)"},
    {"Version over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--version", std::string(300, 'v')); },
     "--version is longer than 255 bytes (300)"},
    {"Kind over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--kind", std::string(256, 'k')); },
     "--kind is longer than 255 bytes (256)"},
    {"Folder over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", std::string(256, 'f')); },
     "--folder is longer than 255 bytes (256)"},
    {"Folder with a '..' level",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", "free\\..\\x"); },
     "--folder \"free\\..\\x\" has a '..' level"},
    {"Folder with a drive",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", "C:\\x"); },
     "--folder \"C:\\x\" begins with a drive"},
    {"file name with '|'", [](const Workspace& ws) { return WithFile(ws, "a|b"); }, "holds a '|'"},
    {"file name with ':'", [](const Workspace& ws) { return WithFile(ws, "ab:c"); }, "holds a ':'"},
    {"file name ending in '\\'", [](const Workspace& ws) { return WithFile(ws, "x\\"); },
     "the file name holds a '\\', which the installer reads as a folder level"},
    {"file name with '\\' inside", [](const Workspace& ws) { return WithFile(ws, "fake\\level"); },
     "the file name holds a '\\', which the installer reads as a folder level"},
    {"file name with CR", [](const Workspace& ws) { return WithFile(ws, "a\rb"); },
     "holds a line break"},
    {"file name with LF", [](const Workspace& ws) { return WithFile(ws, "a\nb"); },
     "holds a line break"},
    {"file name with '*'", [](const Workspace& ws) { return WithFile(ws, "a*b"); }, "holds a '*'"},
    {"folder name ending in a dot", [](const Workspace& ws) { return WithFile(ws, "dir./a"); },
     "has a level ending in '.' or ' '"},
    {"device name", [](const Workspace& ws) { return WithFile(ws, "sub/CON.txt"); },
     "names a device (CON.txt)"},
    {"names equal but for case", [](const Workspace& ws) { return WithFile(ws, "GOOD.txt"); },
     "differ only in case and would be one file on Windows"},
    {"empty add-on folder",
     [](const Workspace& ws) { return ws.CreateArgs(ws.out_dir() / "setup.exe"); },
     "holds no files"},
    {"add-on folder with empty folders only",
     [](const Workspace& ws) {
       fs::create_directories(ws.addon() / "a/b");
       return ws.CreateArgs(ws.out_dir() / "setup.exe");
     },
     "holds no files"},
    {"missing add-on folder",
     [](const Workspace& ws) {
       auto args = ws.CreateArgs(ws.out_dir() / "setup.exe");
       args.back() = (ws.root() / "nowhere").string();
       return args;
     },
     "does not exist"},
    {"link to a folder",
     [](const Workspace& ws) {
       fs::create_directories(ws.root() / "elsewhere");
       WriteFileBytes(ws.root() / "elsewhere/f", {1});
       fs::create_directory_symlink(ws.root() / "elsewhere", ws.addon() / "link");
       return WithFile(ws, "a.txt");
     },
     "is a link to a folder, which is not followed"},
    {"missing stub",
     [](const Workspace& ws) {
       return Replaced(Usual(ws), "--stub", (ws.root() / "none.exe").string());
     },
     "stub \""},
    {"stub is a folder",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--stub", ws.out_dir().string()); },
     "is not a file"},
    {"output is the stub",
     [](const Workspace& ws) {
       return Replaced(Usual(ws), "--out", (ws.out_dir() / ".." / "stub.exe").string());
     },
     "is the stub"},
    {"output is the stub by a relative path",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--out", "./stub.exe"); }, "is the stub"},
    {"output inside the add-on folder",
     [](const Workspace& ws) {
       return Replaced(Usual(ws), "--out", (ws.addon() / "setup.exe").string());
     },
     "lies inside the add-on folder"},
    {"output deeper inside the add-on folder",
     [](const Workspace& ws) {
       fs::create_directories(ws.addon() / "sub");
       return Replaced(Usual(ws), "--out", "addon/sub/../sub/setup.exe");
     },
     "lies inside the add-on folder"},
    {"output is a folder",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--out", ws.out_dir().string()); },
     "is a folder"},
    {"output folder missing",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--out", "nowhere/setup.exe"); },
     "its folder does not exist"},
    {"package reaching 2 GiB",
     [](const Workspace& ws) {
       // A sparse stub: only its size matters, it is never copied.
       fs::resize_file(ws.stub(), 0x7FFFFFFF - 1037 - 4 - 10);
       return Usual(ws);
     },
     "the package would reach 2 GiB"},
    {"stub of 2 GiB",
     [](const Workspace& ws) {
       fs::resize_file(ws.stub(), 0x80000000);
       return Usual(ws);
     },
     "the package would reach 2 GiB"},
    {"no --stub and none installed",
     [](const Workspace& ws) { return Without(Usual(ws), "--stub"); },
     "no --stub given, and no installer stub installed with addon-pack at \"" +
         (fs::path(ADDON_PACK).parent_path().parent_path() / "share/addon-pack/Addons_install.exe")
             .string() +
         "\"; name one with --stub"},
    {"missing --name", [](const Workspace& ws) { return Without(Usual(ws), "--name"); },
     "missing --name"},
    {"missing --out", [](const Workspace& ws) { return Without(Usual(ws), "--out"); },
     "missing --out"},
    {"missing add-on folder argument",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.pop_back();
       return args;
     },
     "missing the add-on folder"},
    {"two add-on folders",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.push_back(ws.addon().string());
       return args;
     },
     "unexpected argument"},
    {"unknown option", [](const Workspace& ws) { return Inserted(Usual(ws), {"--bogus=1"}); },
     "unknown option \"--bogus\""},
    {"option given twice",
     [](const Workspace& ws) { return Inserted(Usual(ws), {"--name", "again"}); },
     "--name given twice"},
    {"option without its value",
     [](const Workspace& ws) {
       auto args = Without(Usual(ws), "--out");
       args.pop_back();
       args.push_back("--out");
       return args;
     },
     "--out needs a value"},
    {"non-ASCII file name without --codepage",
     [](const Workspace& ws) { return WithFile(ws, "sub/caf\xC3\xA9.txt"); },
     "sub/caf\xC3\xA9.txt\" holds '\xC3\xA9' (U+00E9), which is not ASCII: give --codepage N, the "
     "Windows ANSI code page to write the add-on's names and texts in"},
    {"non-ASCII --name without --codepage, named before any file",
     [](const Workspace& ws) {
       return Replaced(WithFile(ws, "caf\xC3\xA9.txt"), "--name", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
     },
     "addon-pack: --name \"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\" holds '\xC3\xA9' (U+00E9), which is not ASCII"},
    {"file name the code page lacks",
     [](const Workspace& ws) {
       return WithCodePage(WithFile(ws, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/f.txt"), "1252");
     },
     "/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/f.txt\": '\xD0\x9F' (U+041F) cannot be written in code page 1252"},
    OptionInCodePage("--kind the code page lacks", "--kind", "\xE6\x97\xA5", "1251",
     "--kind \"\xE6\x97\xA5\": '\xE6\x97\xA5' (U+65E5) cannot be written in code page 1251"),
    {"file name whose second byte is '\\' in 932",
     [](const Workspace& ws) { return WithCodePage(WithFile(ws, "\xE8\xA1\xA8.txt"), "932"); },
     "\xE8\xA1\xA8.txt\": '\xE8\xA1\xA8' (U+8868) in code page 932 is written as 95 5C, which holds the "
     "byte of '\\'"},
    OptionInCodePage("--folder whose second byte is '|' in 932", "--folder", "\xE3\x83\x9D", "932",
     "is written as 83 7C, which holds the byte of '|', where the entry list splits a name"),
    {"names one file on Windows once converted",
     [](const Workspace& ws) {
       WriteFileBytes(ws.addon() / "\xC3\x89t\xC3\xA9.txt", {1});
       return WithCodePage(WithFile(ws, "\xC3\xA9T\xC3\x89.txt"), "1252");
     },
     "differ only in case and would be one file on Windows"},
    {"file name that is not UTF-8",
     [](const Workspace& ws) { return WithCodePage(WithFile(ws, "caf\xE9.txt"), "1252"); },
     "caf\xE9.txt\" is not UTF-8 text"},
    {"--codepage that is no ANSI code page",
     [](const Workspace& ws) { return WithCodePage(Usual(ws), "437"); },
     "--codepage \"437\" is not a Windows ANSI code page (874, 932, 936, 949, 950, 1250-1258)"},
    {"list of a missing file",
     [](const Workspace& ws) {
       return std::vector<std::string>{"list", (ws.root() / "none.exe").string()};
     },
     "cannot open"},
};

TEST(AddonPack, BadInputEndsWithOneLineAndNoOutput) {
  for (const BadInput& row : kBadInputs) {
    Workspace ws;
    const std::vector<std::string> args = row.setup(ws);
    const auto root_before = FolderListing(ws.root());
    const RunResult run = ws.Pack(args);
    EXPECT_NE(0, run.exit_code) << row.label;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    EXPECT_NE(run.err.find(row.error), std::string::npos) << row.label << ": " << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << row.label;
    EXPECT_EQ("", run.out) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
    EXPECT_EQ(root_before, FolderListing(ws.root())) << row.label;
    EXPECT_FALSE(fs::exists(ws.addon() / "setup.exe")) << row.label;
  }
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
  const Bytes installed_stub = test::PatternBytes(2048, 7);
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
              ListPackage(MemorySource(package)).trailer.DataOffset)
        << row.label;
    EXPECT_EQ(stub, Bytes(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(stub.size())))
        << row.label;
  }
}

#ifdef ADDON_PACK_EXE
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
  EXPECT_EQ("OK: 3 entries\r\n", verify.out);

  fs::remove(ws.out_dir() / "windows.exe");
  const RunResult bad = ws.Execute(windows_pack, Replaced(windows_args, "--stub", "none.exe"));
  EXPECT_EQ(1, bad.exit_code);
  EXPECT_EQ("addon-pack: stub \"none.exe\" does not exist\r\n", bad.err);
  EXPECT_EQ(std::set<std::string>{"linux.exe"}, FolderListing(ws.out_dir()));

  // Windows matches names ignoring case: neither the stub nor the add-on folder is hidden
  // from --out by a change of case.
  const RunResult upper_stub = ws.Execute(windows_pack, Replaced(windows_args, "--out", ".\\STUB.exe"));
  EXPECT_NE(std::string::npos, upper_stub.err.find("is the stub")) << upper_stub.err;
  const RunResult upper_dir =
      ws.Execute(windows_pack, Replaced(windows_args, "--out", ".\\ADDON\\setup.exe"));
  EXPECT_NE(std::string::npos, upper_dir.err.find("lies inside the add-on folder")) << upper_dir.err;
  EXPECT_EQ(ReadFileBytes(ws.root() / "stub.exe"), test::PatternBytes(4096, 99));
}

// Paths and names beyond ASCII: a source folder, a stub and an output path that no ANSI
// code page holds all of, names and texts in 1252 and in 932; the same bytes from both builds.
TEST(AddonPackOnWindows, SameBytesForNamesInCodePages) {
  Workspace ws;
  const std::string home = "Jos\xC3\xA9 \xE6\x97\xA5\xD0\xBF";  // José 日п
  fs::create_directories(ws.root() / home);
  fs::copy_file(ws.stub(), ws.root() / home / "st\xC3\xBCb.exe");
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
          "create",   "--codepage", row.code_page, "--stub",  home + "/st\xC3\xBCb.exe",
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
    EXPECT_EQ(row.files.size(), ListPackage(MemorySource(linux_bytes)).entries.size()) << row.code_page;
  }
}
#endif

}  // namespace
}  // namespace addon
