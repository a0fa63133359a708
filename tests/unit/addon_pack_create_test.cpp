// addon-pack create run as a program: round trips through list and verify, the same bytes
// for the same input whatever the number of threads, the progress line, every kind of bad
// input ending with its "addon-pack: ..." lines, a non-zero exit and no file left behind,
// the code-page hint, warnings, excludes, the project file, interrupted packs, files that
// change or cannot be read, and the stub installed with the packer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <regex>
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

struct BadInput {
  const char* label;
  std::function<std::vector<std::string>(const Workspace&)>
      setup;          // prepares files, gives the arguments
  std::string error;  // part of stderr
  int lines = 1;      // of stderr: the problem, or with a character refused the hint too
  // Whether the checks found it: one of a list of problems, which their count closes (a
  // line more), "1 problem" included. Not so a wrong command line or a failure while writing.
  bool listed = true;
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


// A create whose `option` holds `value`, written in `code_page`, refused with `error` and
// the hint about code pages.
BadInput OptionInCodePage(const char* label, const std::string& option, const std::string& value,
                          const std::string& code_page, const std::string& error) {
  return {label,
          [=](const Workspace& ws) { return WithCodePage(Replaced(Usual(ws), option, value), code_page); },
          error, 2};
}

const BadInput kBadInputs[] = {
    {"Name over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--name", std::string(256, 'n')); },
     "--name is longer than 255 bytes (256)",
     1, false},
    {"Version over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--version", std::string(300, 'v')); },
     "--version is longer than 255 bytes (300)",
     1, false},
    {"Kind over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--kind", std::string(256, 'k')); },
     "--kind is longer than 255 bytes (256)",
     1, false},
    {"Folder over 255 bytes",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", std::string(256, 'f')); },
     "--folder is longer than 255 bytes (256)",
     1, false},
    {"Folder with a '..' level",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", "free\\..\\x"); },
     "--folder \"free\\..\\x\" has a '..' level",
     1, false},
    {"Folder with a '/'",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", "vendor/clip saver"); },
     "--folder \"vendor/clip saver\" holds a '/', which the installer does not take for a folder level (it "
     "makes folders only at '\\')",
     1, false},
    {"Folder of a port with a superscript digit",
     [](const Workspace& ws) { return WithCodePage(Replaced(Usual(ws), "--folder", "LPT\xC2\xB3"), "1252"); },
     "--folder \"LPT\xC2\xB3\" names a device (LPT\\xB3)", 1, false},
    {"Folder with a drive",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--folder", "C:\\x"); },
     "--folder \"C:\\x\" begins with a drive",
     1, false},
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
    {"file name of a port with a superscript one",
     [](const Workspace& ws) { return WithCodePage(WithFile(ws, "LPT\xC2\xB9"), "1252"); },
     "EntryName \"LPT\xC2\xB9\" names a device (LPT\\xB9)"},
    {"file name of a port with a superscript two, lower case, extension",
     [](const Workspace& ws) { return WithCodePage(WithFile(ws, "sub/com\xC2\xB2.log"), "1252"); },
     "EntryName \"sub\\com\xC2\xB2.log\" names a device (com\\xB2.log)"},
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
     "the package would reach 2 GiB (offsets in it are signed 32-bit): with entry \"",
     1, false},
    {"stub of 2 GiB",
     [](const Workspace& ws) {
       fs::resize_file(ws.stub(), 0x80000000);
       return Usual(ws);
     },
     "the package would reach 2 GiB (offsets in it are signed 32-bit): with the stub alone it "
     "would have 2147484696 bytes, the most is 2147483647",
     1, false},
    {"stub that is no program",
     [](const Workspace& ws) {
       WriteFileBytes(ws.stub(), test::ToBytes("notes, not a program"));
       return Usual(ws);
     },
     "stub \"STUB\" is not a Windows program (it has no PE header)"},
    // The made-up stub has no optional header: the identity's options are a problem of it too.
    {"icon that is no icon file",
     [](const Workspace& ws) {
       WriteFileBytes(ws.root() / "art.ico", test::ToBytes("a picture, honestly"));
       auto args = Usual(ws);
       args.insert(args.end() - 1, {"--icon", (ws.root() / "art.ico").string()});
       return args;
     },
     "addon-pack: --icon \"ROOT/art.ico\" is not an icon file (.ico)\naddon-pack: stub \"STUB\" has no optional "
     "header to carry the version resource and icon\n",
     2},
    {"icon that does not exist",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.insert(args.end() - 1, {"--icon", (ws.root() / "none.ico").string()});
       return args;
     },
     "--icon \"ROOT/none.ico\" does not exist", 2},
    {"publisher for a stub without an optional header",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.insert(args.end() - 1, {"--publisher", "Varnek Labs"});
       return args;
     },
     "addon-pack: stub \"STUB\" has no optional header to carry the version resource and icon\n"},
    {"stub that already carries a package",
     [](const Workspace& ws) {
       WriteFileBytes(ws.stub(), BuildPackage(PeStub(), {"Other", "1", "add", "o", 0},
                                         {{"x.txt", test::PatternBytes(100)}}));
       return Usual(ws);
     },
     "stub \"STUB\" already carries a package: use the bare installer program"},
    {"link loop in the add-on folder",
     [](const Workspace& ws) {
       fs::create_symlink("loop", ws.addon() / "loop");
       return Usual(ws);
     },
     "cannot read \"ADDON/loop\": Too many levels of symbolic links"},
    {"output folder the system refuses",
     [](const Workspace& ws) { return Replaced(Usual(ws), "--out", "/proc/setup.exe"); },
     "cannot create \"/proc/setup.exe\": No such file or directory",
     1, false},
    {"no --stub and none installed",
     [](const Workspace& ws) { return Without(Usual(ws), "--stub"); },
     "no --stub given, and no installer stub installed with addon-pack at \"" +
         (fs::path(ADDON_PACK).parent_path().parent_path() / "share/addon-pack/Addons_install.exe")
             .string() +
         "\"; name one with --stub",
     1, false},
    {"missing --name", [](const Workspace& ws) { return Without(Usual(ws), "--name"); },
     "missing --name",
     1, false},
    {"missing --out", [](const Workspace& ws) { return Without(Usual(ws), "--out"); },
     "missing --out",
     1, false},
    {"missing add-on folder argument",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.pop_back();
       return args;
     },
     "missing the add-on folder",
     1, false},
    {"two add-on folders",
     [](const Workspace& ws) {
       auto args = Usual(ws);
       args.push_back(ws.addon().string());
       return args;
     },
     "unexpected argument",
     1, false},
    {"unknown option", [](const Workspace& ws) { return Inserted(Usual(ws), {"--bogus=1"}); },
     "unknown option \"--bogus\"",
     1, false},
    {"option given twice",
     [](const Workspace& ws) { return Inserted(Usual(ws), {"--name", "again"}); },
     "--name given twice",
     1, false},
    {"option without its value",
     [](const Workspace& ws) {
       auto args = Without(Usual(ws), "--out");
       args.pop_back();
       args.push_back("--out");
       return args;
     },
     "--out needs a value",
     1, false},
    {"non-ASCII file name without --codepage",
     [](const Workspace& ws) { return WithFile(ws, "sub/caf\xC3\xA9.txt"); },
     "sub/caf\xC3\xA9.txt\" holds '\xC3\xA9' (U+00E9), which is not ASCII\naddon-pack: hint: names and "
     "texts beyond ASCII need --codepage N: code page 1252 (Western European) can write all of them",
     2},
    {"non-ASCII --name without --codepage, named before any file",
     [](const Workspace& ws) {
       return Replaced(WithFile(ws, "caf\xC3\xA9.txt"), "--name", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
     },
     "addon-pack: --name \"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\" holds '\xC3\xA9' (U+00E9), which is not ASCII\n",
     3},
    {"file name the code page lacks",
     [](const Workspace& ws) {
       return WithCodePage(WithFile(ws, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/f.txt"), "1252");
     },
     "/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/f.txt\": '\xD0\x9F' (U+041F) cannot be written in code page 1252\n",
     2},
    OptionInCodePage("--kind the code page lacks", "--kind", "\xE6\x97\xA5", "1251",
     "--kind \"\xE6\x97\xA5\": '\xE6\x97\xA5' (U+65E5) cannot be written in code page 1251"),
    {"file name whose second byte is '\\' in 932",
     [](const Workspace& ws) { return WithCodePage(WithFile(ws, "\xE8\xA1\xA8.txt"), "932"); },
     "\xE8\xA1\xA8.txt\": '\xE8\xA1\xA8' (U+8868) in code page 932 is written as 95 5C, which holds the "
     "byte of '\\'",
     2},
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
     "--codepage \"437\" is not a Windows ANSI code page (874, 932, 936, 949, 950, 1250-1258)",
     1, false},
    {"list of a missing file",
     [](const Workspace& ws) {
       return std::vector<std::string>{"list", (ws.root() / "none.exe").string()};
     },
     "cannot open \"ROOT/none.exe\": No such file or directory",
     1, false},
};

// `text` with every ROOT, ADDON and STUB replaced by the workspace's paths.
std::string WithPaths(std::string text, const Workspace& ws) {
  const std::pair<std::string, std::string> kPaths[] = {
      {"ADDON", ws.addon().string()}, {"STUB", ws.stub().string()}, {"ROOT", ws.root().string()}};
  for (const auto& [word, path] : kPaths) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + path.size()))
      text.replace(at, word.size(), path);
  }
  return text;
}

TEST(AddonPack, BadInputEndsWithItsProblemAndNoOutput) {
  for (const BadInput& row : kBadInputs) {
    Workspace ws;
    const std::vector<std::string> args = row.setup(ws);
    const auto root_before = FolderListing(ws.root());
    const RunResult run = ws.Pack(args);
    EXPECT_NE(0, run.exit_code) << row.label;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    EXPECT_NE(run.err.find(WithPaths(row.error, ws)), std::string::npos)
        << row.label << ": " << run.err;
    EXPECT_EQ(std::string::npos, run.err.find(".tmp")) << row.label << ": " << run.err;
    EXPECT_EQ(row.lines + (row.listed ? 1 : 0), std::count(run.err.begin(), run.err.end(), '\n'))
        << row.label << ": " << run.err;
    static const std::regex kCount("\naddon-pack: (1 problem|[2-9] problems), nothing written\n$");
    EXPECT_EQ(row.listed, std::regex_search(run.err, kCount)) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << row.label;
    EXPECT_EQ("", run.out) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
    EXPECT_EQ(root_before, FolderListing(ws.root())) << row.label;
    EXPECT_FALSE(fs::exists(ws.addon() / "setup.exe")) << row.label;
  }
}

TEST(AddonPack, OutputWithoutAFolderPartGoesToTheCurrentFolder) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(1000));
  const RunResult run = ws.Pack(Replaced(ws.CreateArgs("x"), "--out", "setup.exe"));
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(0, ws.Pack({"verify", (ws.root() / "setup.exe").string()}).exit_code);
}

// Every problem of the input in one run, each on its line, then their count.
TEST(AddonPack, EveryProblemReportedAtOnce) {
  Workspace ws;
  WriteFileBytes(ws.stub(), test::ToBytes("not a program"));
  for (const char* name : {"ok.txt", "a|b", "sub/c*d", "Case.txt", "case.txt"}) {
    WriteFileBytes(ws.addon() / name, {1});
  }
  const RunResult run = ws.Pack(ws.CreateArgs(ws.out_dir() / "setup.exe"));
  EXPECT_EQ(1, run.exit_code);
  const std::string addon = ws.addon().string();
  EXPECT_EQ("addon-pack: stub \"" + ws.stub().string() +
                "\" is not a Windows program (it has no PE header)\n"
                "addon-pack: \"" + addon + "/a|b\": EntryName \"a|b\" holds a '|'\n"
                "addon-pack: \"" + addon + "/sub/c*d\": EntryName \"sub\\c*d\" holds a '*'\n"
                "addon-pack: \"" + addon + "/Case.txt\" and \"" + addon +
                "/case.txt\" differ only in case and would be one file on Windows\n"
                "addon-pack: 4 problems, nothing written\n",
            run.err);
  EXPECT_TRUE(FolderListing(ws.out_dir()).empty());
}

// Names and texts refused for their characters: each line names the path or option and
// the character, and one hint closes the run: the code page that can write every name and
// text beyond ASCII (single-byte ones first; a double-byte one only when a character needs
// one), or that none can and which code pages hold which characters.
TEST(AddonPack, OneCodePageHintPerRun) {
  const struct {
    const char* label;
    std::vector<std::string> files;  // besides plain.txt
    std::vector<std::string> options;
    std::string err;  // ADDON: the add-on folder
  } rows[] = {
      {"French names without --codepage",
       {"caf\xC3\xA9.txt", "\xC3\x89t\xC3\xA9/cr\xC3\xA8me.txt"},
       {},
       "addon-pack: \"ADDON/caf\xC3\xA9.txt\" holds '\xC3\xA9' (U+00E9), which is not ASCII\n"
       "addon-pack: \"ADDON/\xC3\x89t\xC3\xA9/cr\xC3\xA8me.txt\" holds '\xC3\x89' (U+00C9), which is not ASCII\n"
       "addon-pack: hint: names and texts beyond ASCII need --codepage N: code page 1252 (Western "
       "European) can write all of them (so can 1254, 1258), so give --codepage 1252; the add-on's "
       "names install correctly only on systems using it\n"
       "addon-pack: 2 problems, nothing written\n"},
      {"Greek beyond the code page given",
       {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.txt"},
       {"--codepage", "1252"},
       "addon-pack: \"ADDON/\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.txt\": '\xCE\x95' (U+0395) cannot "
       "be written in code page 1252\n"
       "addon-pack: hint: code page 1252 cannot write every name and text: code page 1253 (Greek) can "
       "write all of them, so give --codepage 1253; the add-on's names install correctly only on "
       "systems using it\n"
       "addon-pack: 1 problem, nothing written\n"},
      {"Korean and Thai, with a --name beyond ASCII",
       {"\xED\x95\x9C\xEA\xB5\xAD.txt", "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2.txt"},
       {"--name", "\xED\x95\x9C"},
       "addon-pack: --name \"\xED\x95\x9C\" holds '\xED\x95\x9C' (U+D55C), which is not ASCII\n"
       "addon-pack: \"ADDON/\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2.txt\" holds '\xE0\xB9\x84' (U+0E44), which is not ASCII\n"
       "addon-pack: \"ADDON/\xED\x95\x9C\xEA\xB5\xAD.txt\" holds '\xED\x95\x9C' (U+D55C), which is not ASCII\n"
       "addon-pack: hint: names and texts beyond ASCII need --codepage N, and no single code page holds all "
       "of them: '\xED\x95\x9C' and '\xEA\xB5\xAD' are in 949 (Korean); '\xE0\xB9\x84', '\xE0\xB8\x97' and "
       "'\xE0\xB8\xA2' are in 874 (Thai). Give them characters of one code page, or ASCII only\n"
       "addon-pack: 3 problems, nothing written\n"},
      // A double-byte code page (936 holds all three) is no proposal for European letters.
      {"Western European and Cyrillic letters",
       {"caf\xC3\xA9.txt", "m\xC3\xBC" "de.txt", "\xD0\x9F.txt"},
       {},
       "addon-pack: \"ADDON/caf\xC3\xA9.txt\" holds '\xC3\xA9' (U+00E9), which is not ASCII\n"
       "addon-pack: \"ADDON/m\xC3\xBC" "de.txt\" holds '\xC3\xBC' (U+00FC), which is not ASCII\n"
       "addon-pack: \"ADDON/\xD0\x9F.txt\" holds '\xD0\x9F' (U+041F), which is not ASCII\n"
       "addon-pack: hint: names and texts beyond ASCII need --codepage N, and no single code page holds all "
       "of them: '\xC3\xA9' and '\xC3\xBC' are in 1252 (Western European), 1250, 1254, 1256, 1257, 1258; "
       "'\xD0\x9F' is in 1251 (Cyrillic). Give them characters of one code page, or ASCII only\n"
       "addon-pack: 3 problems, nothing written\n"},
      {"the same with the code page of two of them",
       {"caf\xC3\xA9.txt", "m\xC3\xBC" "de.txt", "\xD0\x9F.txt"},
       {"--codepage", "1252"},
       "addon-pack: \"ADDON/\xD0\x9F.txt\": '\xD0\x9F' (U+041F) cannot be written in code page 1252\n"
       "addon-pack: hint: code page 1252 cannot write every name and text, and no single code page holds all "
       "of them: '\xC3\xA9' and '\xC3\xBC' are in 1252 (Western European), 1250, 1254, 1256, 1257, 1258; "
       "'\xD0\x9F' is in 1251 (Cyrillic). Give them characters of one code page, or ASCII only\n"
       "addon-pack: 1 problem, nothing written\n"},
      {"Japanese and a European letter: a double-byte code page that holds both",
       {"\xE6\x97\xA5.txt", "caf\xC3\xA9.txt"},
       {},
       "addon-pack: \"ADDON/caf\xC3\xA9.txt\" holds '\xC3\xA9' (U+00E9), which is not ASCII\n"
       "addon-pack: \"ADDON/\xE6\x97\xA5.txt\" holds '\xE6\x97\xA5' (U+65E5), which is not ASCII\n"
       "addon-pack: hint: names and texts beyond ASCII need --codepage N: code page 936 (Simplified Chinese) "
       "can write all of them, so give --codepage 936; the add-on's names install correctly only on systems "
       "using it\n"
       "addon-pack: 2 problems, nothing written\n"},
  };
  for (const auto& row : rows) {
    Workspace ws;
    WriteFileBytes(ws.addon() / "plain.txt", {1});
    for (const std::string& file : row.files) WriteFileBytes(ws.addon() / file, {2});
    std::vector<std::string> args = ws.CreateArgs(ws.out_dir() / "setup.exe");
    for (std::size_t i = 0; i + 1 < row.options.size(); i += 2) {
      args = row.options[i] == "--name" ? Replaced(args, "--name", row.options[i + 1])
                                        : Inserted(args, {row.options[i], row.options[i + 1]});
    }
    const RunResult run = ws.Pack(args);
    EXPECT_EQ(1, run.exit_code) << row.label;
    EXPECT_EQ(WithPaths(row.err, ws), run.err) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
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

// A file that grows while it is packed (a build still writing it) may have gone in half
// old, half new: the pack fails naming it, and nothing is written.
TEST(AddonPack, FileThatGrowsWhilePackedFailsThePack) {
  Workspace ws;
  WriteLargeAddon(ws);
  auto command = Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"--threads", "2"});
  command.insert(command.begin(), ADDON_PACK);
  const fs::path grown = ws.addon() / "b.bin";
  const WatchedRun run = ActWhenWriting(command, ws.root(), ws.out_dir(), [&](pid_t) {
    std::ofstream(grown, std::ios::binary | std::ios::app) << std::string(1000, 'g');
  });
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("addon-pack: \"" + grown.string() + "\" changed while it was packed (33554432 bytes, then 33555432)\n"
            "addon-pack: 1 problem, nothing written\n",
            run.err);
  EXPECT_TRUE(FolderListing(ws.out_dir()).empty());
}

// Files and a folder an ordinary user may not read: each is named with the system's
// reason, and neither a pack nor a dry run writes anything. As root (the tests in CI)
// everything is readable, so the packer then runs as the user nobody.
TEST(AddonPack, UnreadableFilesAndFoldersAreNamed) {
  Workspace ws;
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(ws.root(), open);
  fs::permissions(ws.out_dir(), fs::perms::all);
  WriteFileBytes(ws.addon() / "ok.txt", {1});
  const std::vector<std::string> unreadable = {"secret.txt", "sub/also-secret.bin", "locked/inside.txt"};
  for (const std::string& file : unreadable) WriteFileBytes(ws.addon() / file, {2});
  fs::permissions(ws.addon() / "secret.txt", fs::perms::none);
  fs::permissions(ws.addon() / "sub/also-secret.bin", fs::perms::none);
  fs::permissions(ws.addon() / "locked", fs::perms::none);
  const std::string program =
      (geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "") + ShellQuoted(ADDON_PACK);
  const std::string addon = ws.addon().string();
  const std::set<std::string> expected = {
      "addon-pack: cannot open \"" + addon + "/secret.txt\": Permission denied",
      "addon-pack: cannot open \"" + addon + "/sub/also-secret.bin\": Permission denied",
      "addon-pack: cannot read folder \"" + addon + "/locked\": Permission denied",
      "addon-pack: 3 problems, nothing written"};
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dry-run"}}) {
    const RunResult run = ws.Execute(program, Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), options));
    const std::string label = options.empty() ? "pack" : "dry run";
    EXPECT_EQ(1, run.exit_code) << label << ": " << run.err;
    std::set<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.insert(line);
    EXPECT_EQ(expected, lines) << label << ": " << run.err;
    EXPECT_EQ("", run.out) << label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << label;
  }
  fs::permissions(ws.addon() / "locked", fs::perms::owner_all);  // so the workspace can go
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
