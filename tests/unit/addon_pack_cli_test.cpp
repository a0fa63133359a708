// addon-pack run as a program: create/list/verify round trips, reproducible output, and
// every kind of bad input ending with one "addon-pack: ..." line, a non-zero exit and no
// file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "tests/support/verified_listing.h"
#include "packing/write_package.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Runs the packer as a child process and compares its exit code, its two output streams and the
// files it leaves with what each case expects, often byte for byte. A Workspace gives a case its
// scratch folder with a stub, an add-on folder and an empty out folder, and its Execute goes
// through the shell and collects a RunResult. Tables of rows share one loop over such runs. Cases
// that need a broken pipe, a terminal or an act in mid-run fork the packer themselves. Where
// ADDON_PACK_EXE is defined, the Windows build runs too, through ADDON_WINE_RUN.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the quoted part,
  // adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

using test::PeStub;
using test::ReadFileBytes;
using test::ReadFileText;
using test::WriteFileBytes;

// What Execute brings back from one run. exit_code is -1 when the shell itself did not end by an
// exit, so a comparison with an expected code fails then.
struct RunResult {
  int exit_code;
  std::string out, err;
};

// "12.1 KiB (12,416 bytes)", as the packer words a size below 1 MiB ("512 bytes" below 1 KiB).
std::string KibAndBytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  char kib[32];
  std::snprintf(kib, sizeof kib, "%.1f KiB", static_cast<double>(bytes) / 1024);
  std::string digits = std::to_string(bytes);
  // Works from the right, so an inserted comma does not shift the places still to come. For 28000,
  // `at` starts at 5, one comma goes in at position 2 and gives 28,000; `at` is then 2 and the
  // loop ends.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return std::string(kib) + " (" + digits + " bytes)";
}

// What sha256sum says of `file`.
std::string Sha256Sum(const fs::path& file) {
  FILE* pipe = popen(("sha256sum " + ShellQuoted(file.string())).c_str(), "r");
  // Room for the 64 hex digits and a terminator. fread adds none, so the zeros set here end the
  // string.
  char digest[65] = {};
  const bool read = pipe && std::fread(digest, 1, 64, pipe) == 64;
  if (pipe) pclose(pipe);
  // The failure text goes into the expected output in place of a digest, so the comparison fails
  // and its message shows the reason.
  return read ? std::string(digest) : "(sha256sum failed)";
}

// The stub line of list and verify for a stub that is not the shipped one (PeStub has no
// version resource).
std::string UnknownStubLine(const fs::path& stub) {
  return "sha256 " + Sha256Sum(stub) + ", no version resource, unknown: not the stub of addon-pack " +
         ADDON_PROJECT_VERSION;
}

// A scratch folder with an add-on folder, a stub and helpers to run addon-pack in it.
class Workspace {
 public:
  Workspace() {
    // The out folder starts empty, so a listing of it after a run shows exactly what that run
    // left, scratch files included.
    fs::create_directories(root() / "addon");
    fs::create_directories(root() / "out");
    WriteFileBytes(root() / "stub.exe", PeStub());
  }
  const fs::path& root() const { return root_.path(); }
  fs::path addon() const { return root() / "addon"; }
  fs::path stub() const { return root() / "stub.exe"; }
  fs::path out_dir() const { return root() / "out"; }

  // Runs `program` with `args` from the workspace's root; stdout and stderr go to files.
  RunResult Execute(const std::string& program, const std::vector<std::string>& args) const {
    // `program` goes into the line as it is, while each argument is quoted. Callers can thus put a
    // variable such as LC_ALL=C.UTF-8 or a wrapper program in front, but must quote the program's
    // path themselves.
    std::string command = "cd " + ShellQuoted(root().string()) + " && " + program;
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    const fs::path out = root() / "run.out", err = root() / "run.err";
    // With standard input at /dev/null a program that asks for input gets the end of file instead
    // of blocking the test run. Standard error is a file here, so the packer sees no terminal and
    // draws no progress line.
    command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileText(out), ReadFileText(err)};
    // Both files are read before they go. They must go, since callers compare the root's listing
    // from before and after a run and would take them for something the packer left behind.
    fs::remove(out);
    fs::remove(err);
    return run;
  }
  RunResult Pack(const std::vector<std::string>& args) const {
    return Execute(ShellQuoted(ADDON_PACK), args);
  }

  // The usual create command line; `changes` edits it before it runs.
  std::vector<std::string> CreateArgs(const fs::path& out) const {
    // The order is relied on by the helpers and the tests: the command comes first, so Inserted
    // can put options right behind it, and the add-on folder comes last, so args.back() changes it
    // and pop_back() drops it. Options and their values are separate words, which Replaced and
    // Without need.
    return {"create",    "--stub", stub().string(), "--name",        "My Addon",
            "--version", "1.2",    "--kind",        "add",           "--folder",
            "free",      "--out",  out.string(),    addon().string()};
  }

 private:
  const test::TempFolder root_{"addon-pack-test-"};
};

// Lists the direct children of `dir`, files and folders alike, without going into them. The set
// makes the result independent of the order in which the file system returns names.
std::set<std::string> FolderListing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Changes the word after `option`. The form --name=value is not recognised, and when the option is
// missing the arguments come back unchanged, so a misspelt option in a test would leave the usual
// command line in force.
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
  // The position after the first word needs a list that already holds the command. Options that go
  // in here also come before the add-on folder.
  args.insert(args.begin() + 1, options.begin(), options.end());
  return args;
}

// Follows one set of files through create, verify and list. The names are picked for their
// sorting: by bytes, capitals come before '_', that before small letters, and \xE4 after all
// ASCII, which neither the order in the table nor a dictionary order gives.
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
    // The seed also sets the size: the first seven files get 1000 to 7000 bytes and the last,
    // "empty", gets none. That adds up to the 28,000 bytes, 27.3 KiB, which the messages below
    // name.
    contents[name] = path == "empty" ? Bytes{} : test::PatternBytes(1000 * seed, seed);
    WriteFileBytes(ws.addon() / path, contents[name]);
    ++seed;
  }
  const fs::path out = ws.out_dir() / "setup.exe";

  // The name is given in UTF-8, where \xC3\xA9 is two bytes, and --codepage 1252 turns it into the
  // single byte \xE9 that the trailer is checked for below.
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
  // An assertion that ends the test, because the loop indexes listing.entries by the positions of
  // `order` and would read past the end if entries were missing.
  ASSERT_EQ(order.size(), listing.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const EntryInfo& e = listing.entries[i];
    EXPECT_EQ(order[i], e.EntryName) << "entry " << i;
    // Offset counts from the start of the whole file, stub included, and EntrySize is the
    // compressed length, so the two cut out exactly one zlib stream.
    const Bytes stream(package.begin() + static_cast<std::ptrdiff_t>(e.Offset),
                       package.begin() + static_cast<std::ptrdiff_t>(e.Offset) + e.EntrySize);
    EXPECT_EQ(contents[order[i]], test::ZlibInflate(stream)) << order[i];
    // The top two bits of a zlib stream's second byte tell the class of level. zlib writes DA for
    // levels 7 to 9, so this rules out the lower levels but does not tell 9 from 7 or 8.
    EXPECT_EQ(0xDA, stream[1]) << order[i] << ": level 9 by default";
  }
  // The made-up stub has 4096 bytes and the package begins right behind it, so DataOffset equals
  // the stub's size. The comparison of the first 4096 bytes two lines below shows that the stub
  // went in unchanged.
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
  // The compressed total is added up from the listing rather than written as a number, so it does
  // not depend on how well the installed zlib compresses.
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
    // Builds the line list prints for an entry: compressed size and inflated size, each
    // right-aligned in 12 columns, then two blanks and the name. Searching for the whole line ties
    // the sizes to the right name.
    const auto line = [&](const std::string& shown) {
      std::ostringstream text;
      text << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  " << shown << "\n";
      return text.str();
    };
    // One name among the eight is beyond ASCII. It is expected as \xE4 written out in the run
    // without a code page and as UTF-8 in the other; the rest look the same in both.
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
  // Comparing with 2.exe catches output that changes from run to run, such as a time written into
  // it. Comparing with 3.exe catches output that depends on the folder's path, on file times or on
  // the order in which the folder returns its files.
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
  // The options --folder= and --version= carry empty values. They count as given, so create goes
  // through and stores empty texts instead of reporting them as missing.
  EXPECT_EQ("", listing.trailer.Folder);
  EXPECT_EQ("", listing.trailer.Version);
  ASSERT_EQ(1u, listing.entries.size());
  // The second byte of the stream again tells the class of level: zlib writes 01 for levels 0 and
  // 1, against the DA that the round trip finds without --level.
  EXPECT_EQ(0x01, package[listing.entries[0].Offset + 1]) << "level 0 header";
  EXPECT_EQ(std::set<std::string>{"setup.exe"}, FolderListing(ws.out_dir()));
}

TEST(AddonPack, VerifyNamesTheFirstProblemAndWhere) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(10000));
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  Bytes package = ReadFileBytes(out);
  // The listing must be read while the package is still sound, since VerifiedListing throws for a
  // damaged one. Offset plus EntrySize less one is the stream's last byte, which belongs to the
  // checksum, so the flipped bit leaves the compressed data readable and fails just the final
  // comparison.
  const PackageListing listing = test::VerifiedListing(MemorySource(package));
  package[listing.entries[0].Offset + listing.entries[0].EntrySize - 1] ^= 1;  // Adler-32
  WriteFileBytes(out, package);

  const RunResult verify = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, verify.exit_code);
  EXPECT_EQ("", verify.out);
  // The actual text is cut where the offset begins, so the wording is compared exactly while the
  // number, which depends on the compressed size, stays out of it.
  EXPECT_EQ("addon-pack: \"" + out.string() +
                "\": entry 1 \"a.txt\": damaged zlib stream (incorrect data check)",
            verify.err.substr(0, verify.err.find(" (at offset ")));
  EXPECT_EQ(1, std::count(verify.err.begin(), verify.err.end(), '\n')) << verify.err;

  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(1, list.exit_code);
  EXPECT_NE(list.err.find("damaged zlib stream"), std::string::npos) << list.err;

  // One byte fewer than the 1037 that the test of damaged installers steps back from the end to
  // reach the trailer, so there is no room for one. Zeros are no PE header either, hence two lines
  // of error.
  WriteFileBytes(out, Bytes(1036, 0));
  const RunResult short_file = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, short_file.exit_code);
  EXPECT_EQ("addon-pack: \"" + out.string() + "\": not a Windows program (no PE header at its front)\n"
            "addon-pack: \"" + out.string() + "\": not an add-on installer (no package found at its end)\n",
            short_file.err);
}

TEST(AddonPack, HelpDescribesEachCommand) {
  Workspace ws;
  const RunResult help = ws.Pack({"--help"});
  EXPECT_EQ(0, help.exit_code);
  // Checks that a few words turn up and leaves the rest of the help open, so its wording can
  // change without a change here.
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
#ifdef ADDON_INSTALLER_EXE
  // The digest is worked out from the built installer when the test runs, so a new installer needs
  // no new number here.
  const std::string stub = "sha256 " + Sha256Sum(ADDON_INSTALLER_EXE);
#else
  const std::string stub = "none (built without the installer)";
#endif
  EXPECT_EQ(std::string("addon-pack ") + ADDON_PROJECT_VERSION + "\ninstaller stub: " + stub + "\n",
            version.out);
  EXPECT_EQ("", version.err);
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
  // The sizes run from 1 byte for i = 0 to 55,001 for i = 11. Starting the names at 10 keeps each
  // number at two digits, so the list stands in the byte order of the names, the order in which
  // create stores entries.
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
    // Standard error goes to a file in these runs, so the summary must be the first and sole line.
    // A progress line would show as text before it.
    EXPECT_TRUE(create.err.starts_with("addon-pack: wrote ")) << run.threads << " threads: "
                                                               << create.err;
    EXPECT_EQ(1, std::count(create.err.begin(), create.err.end(), '\n'))
        << run.threads << " threads: no progress line off a terminal: " << create.err;
  }
  // The same bytes as the package built in memory, one entry after the other.
  const Bytes expected =
      BuildPackage(ReadFileBytes(ws.stub()), {"My Addon", "1.2", "add", "free", 0}, files);
  // Each run is compared with a package made inside the test process and not with another run, so
  // a mistake that the packer makes with any number of threads would show as well.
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
  // These words are quoted for the shell that `script` starts. Execute then quotes the finished
  // command once more, because it travels as the single argument of -c.
  for (const std::string& a : ws.CreateArgs(ws.out_dir() / "tty.exe"))
    command += " " + ShellQuoted(a);
  // The option -e makes `script` return the exit code of the command it ran; without it the check
  // below would look at the exit code of `script`. The typescript file is /dev/null, so none is
  // left in the workspace.
  const RunResult tty = ws.Execute("script", {"-qec", command + " >/dev/null", "/dev/null"});
  ASSERT_EQ(0, tty.exit_code) << tty.err;
  // The two files have 300,000 and 1,000 bytes, and 301,000 / 1024 is 293.9 KiB. The leading \r
  // shows that the line is redrawn in place. The output size and the speed vary, so the search
  // leaves them out.
  EXPECT_NE(tty.out.find("\r100% 2/2 files, 293.9 KiB of 293.9 KiB in, "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("/s, 0:00 left"), std::string::npos) << tty.out;

  const RunResult piped = ws.Pack(ws.CreateArgs(ws.out_dir() / "piped.exe"));
  ASSERT_EQ(0, piped.exit_code) << piped.err;
  EXPECT_EQ(std::string::npos, piped.err.find('\r')) << piped.err;
  // Drawing progress must not touch what is written: both runs had the same input and differ in
  // where standard error went.
  EXPECT_EQ(ReadFileBytes(ws.out_dir() / "tty.exe"), ReadFileBytes(ws.out_dir() / "piped.exe"));
}

// One case of the table below. `setup` gets a Workspace of its own, so it may overwrite the stub,
// add links or change the files without an effect on the next case.
struct BadInput {
  const char* label;
  std::function<std::vector<std::string>(const Workspace&)>
      setup;          // prepares files, gives the arguments
  // ROOT, ADDON and STUB in the text stand for the workspace's paths, which are not known until
  // the case runs; WithPaths fills them in.
  std::string error;  // part of stderr
  int lines = 1;      // of stderr: the problem, or with a character refused the hint too
  // Whether the checks found it: one of a list of problems, which their count closes (a
  // line more), "1 problem" included. Not so a wrong command line or a failure while writing.
  bool listed = true;
};

// Two files go in: a harmless one, so the folder is not empty, and the one under test, so what is
// reported comes from `name`. The name may contain '/' to lie in a subfolder. The row with
// GOOD.txt relies on good.txt being there.
std::vector<std::string> WithFile(const Workspace& ws, const std::string& name) {
  WriteFileBytes(ws.addon() / "good.txt", {1, 2, 3});
  WriteFileBytes(ws.addon() / name, {4, 5, 6});
  return ws.CreateArgs(ws.out_dir() / "setup.exe");
}

// Takes out the first occurrence of `option` together with the word after it and stops there, as
// the positions behind it have moved. An option in last place has no value and is left alone.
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

// Good input with two plain files. A row that starts from it gets its problem from the option, the
// stub or the extra file that the row itself changes.
std::vector<std::string> Usual(const Workspace& ws) { return WithFile(ws, "more.txt"); }

std::vector<std::string> WithCodePage(const std::vector<std::string>& args, const std::string& code_page) {
  return Inserted(args, {"--codepage", code_page});
}

// A create whose `option` holds `value`, written in `code_page`, refused with `error` and
// the hint about code pages.
BadInput OptionInCodePage(const char* label, const std::string& option, const std::string& value,
                          const std::string& code_page, const std::string& error) {
  // The lambda copies the strings, since it runs long after this function has returned: the table
  // is filled when the program starts and its rows run later. The 2 counts the refused text and
  // the hint; the closing count of problems is added by the loop.
  return {label,
          [=](const Workspace& ws) { return WithCodePage(Replaced(Usual(ws), option, value), code_page); },
          error, 2};
}

// Most rows spoil one thing in otherwise good input, so that the error text can be traced to it.
// The texts of 256 characters are one longer than the limit of 255, which places the edge exactly;
// the version's 300 is well past it.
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
       // Folders are not packed as entries of their own, so a tree of folders without a single
       // file is refused with the same words as an empty add-on folder.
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
       // The target lies outside the add-on folder and holds a file, so a packer that followed the
       // link would find something to pack. WithFile then adds sound files, which leaves the link
       // as the one problem.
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
       // Names the stub by a detour, out/../stub.exe. Comparing the two paths as text would not
       // notice that the output would overwrite the stub.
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
       // The folder has to exist, or the path through sub/.. could not be resolved and another
       // refusal might come first. The path is relative and takes a detour as well, so a plain
       // comparison of prefixes would miss it.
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
       // The stub now has 2147482596 bytes. As the next row shows, a package adds 1048 bytes to
       // its stub before any entry, which makes 2147483644 and still fits below 2147483647. Three
       // bytes are left, fewer than an entry takes, so the message names an entry and not the
       // stub.
       return Usual(ws);
     },
     "the package would reach 2 GiB (offsets in it are signed 32-bit): with entry \"",
     1, false},
    {"stub of 2 GiB",
     [](const Workspace& ws) {
       // One byte past the largest signed 32-bit number. The message's figure is this size,
       // 2147483648, and the 1048 bytes that a package has besides its stub and entries:
       // 2147484696.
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
       // Goes in before the last argument, so that the add-on folder keeps its place at the end.
       // Two problems are expected: the file that is no icon, and the stub that could not carry
       // one anyway.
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
       // The stub is itself a finished installer, with a program in front and a package at its
       // end. Packing behind it would give a file with two packages.
       WriteFileBytes(ws.stub(), BuildPackage(PeStub(), {"Other", "1", "add", "o", 0},
                                         {{"x.txt", test::PatternBytes(100)}}));
       return Usual(ws);
     },
     "stub \"STUB\" already carries a package: use the bare installer program"},
    {"link loop in the add-on folder",
     [](const Workspace& ws) {
       // The link's target is its own name, so following it comes back to the same link until the
       // system gives up with the error that the row expects.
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
       // The folder is taken away and --out put last, so no word follows that could pass for its
       // value.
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
       // Three lines are expected: one for the option, one for the file and one shared hint. The
       // name holds three characters beyond ASCII, yet its line names the first of them.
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
       // The two names are Été.txt and éTÉ.txt, different in the case of every letter before the
       // dot. Ignoring case among ASCII letters alone would match t and T and still miss the
       // clash.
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
       // Replaces the whole command line with one for list, so the usual create arguments play no
       // part in this row.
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
    // The search goes on behind the inserted path. A scratch path that happened to contain the
    // same word would otherwise be replaced again and again.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + path.size()))
      text.replace(at, word.size(), path);
  }
  return text;
}

TEST(AddonPack, BadInputEndsWithItsProblemAndNoOutput) {
  for (const BadInput& row : kBadInputs) {
    Workspace ws;
    const std::vector<std::string> args = row.setup(ws);
    // Taken after `setup`, which adds files and folders of its own to the root. What differs after
    // the run is then the packer's doing.
    const auto root_before = FolderListing(ws.root());
    const RunResult run = ws.Pack(args);
    EXPECT_NE(0, run.exit_code) << row.label;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    // Looks for the row's text anywhere in stderr, while the checks around it fix the first words,
    // the number of lines and the end. Together they leave little room for unexpected output.
    EXPECT_NE(run.err.find(WithPaths(row.error, ws)), std::string::npos)
        << row.label << ": " << run.err;
    // A message has to name the file the user asked for, not the scratch file behind it.
    EXPECT_EQ(std::string::npos, run.err.find(".tmp")) << row.label << ": " << run.err;
    // For a row with lines = 2 and listed = true, three line ends are due: the problem, the hint
    // and the closing count. With listed = false the count must be missing.
    EXPECT_EQ(row.lines + (row.listed ? 1 : 0), std::count(run.err.begin(), run.err.end(), '\n'))
        << row.label << ": " << run.err;
    // The newline in front means that at least one line comes before the count, and the $ that
    // nothing follows it. One digit is enough for the rows here. Being static, the pattern is
    // compiled once for the whole loop.
    static const std::regex kCount("\naddon-pack: (1 problem|[2-9] problems), nothing written\n$");
    EXPECT_EQ(row.listed, std::regex_search(run.err, kCount)) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << row.label;
    EXPECT_EQ("", run.out) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
    EXPECT_EQ(root_before, FolderListing(ws.root())) << row.label;
    // Needed besides the listings, since FolderListing does not look into subfolders and the rows
    // with an output inside the add-on folder would write here.
    EXPECT_FALSE(fs::exists(ws.addon() / "setup.exe")) << row.label;
  }
}


TEST(AddonPack, OutputWithoutAFolderPartGoesToTheCurrentFolder) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(1000));
  // "setup.exe" has an empty parent path, the case where a packer could look for a folder named
  // "". Execute changes into the workspace's root first, so the file is expected there.
  const RunResult run = ws.Pack(Replaced(ws.CreateArgs("x"), "--out", "setup.exe"));
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(0, ws.Pack({"verify", (ws.root() / "setup.exe").string()}).exit_code);
}

// Every problem of the input in one run, each on its line, then their count.
TEST(AddonPack, EveryProblemReportedAtOnce) {
  Workspace ws;
  WriteFileBytes(ws.stub(), test::ToBytes("not a program"));
  // Case.txt and case.txt can both exist because the test's file system tells them apart. The pair
  // counts as one problem, and ok.txt causes none.
  for (const char* name : {"ok.txt", "a|b", "sub/c*d", "Case.txt", "case.txt"}) {
    WriteFileBytes(ws.addon() / name, {1});
  }
  const RunResult run = ws.Pack(ws.CreateArgs(ws.out_dir() / "setup.exe"));
  EXPECT_EQ(1, run.exit_code);
  const std::string addon = ws.addon().string();
  // The whole text is compared, so the order is fixed too: the stub, then the names one by one,
  // then the clash between two names. One stub, two names and one pair make the 4 problems.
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
  // Pairs of files and options with the complete stderr they lead to. The rows cover a hint that
  // one code page will do, with the others that would serve, and a hint that none will, with the
  // characters sorted by the code pages that hold them.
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
    // Options come in pairs of name and value, hence the step of two.
    for (std::size_t i = 0; i + 1 < row.options.size(); i += 2) {
      // CreateArgs already gives --name, and an option given twice is refused, so a new name
      // replaces the old value. Other options are not in the usual command line and are added to
      // it.
      args = row.options[i] == "--name" ? Replaced(args, "--name", row.options[i + 1])
                                        : Inserted(args, {row.options[i], row.options[i + 1]});
    }
    const RunResult run = ws.Pack(args);
    EXPECT_EQ(1, run.exit_code) << row.label;
    // Lines for files follow the bytes of their names and not the order of creation: the Thai name
    // begins with E0 and is reported before the Korean one, which begins with ED but was made
    // first. A refused option comes ahead of the files.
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
    // The 60 letters matter for the long path: with a folder of 100 characters and one '\' the
    // path has 161, the number in the expected warning. With the usual folder "free" it has 65 and
    // brings no warning.
    WriteFileBytes(ws.addon() / std::string(60, 'n'), {1});
    const auto args = Replaced(ws.CreateArgs(ws.out_dir() / "setup.exe"), row.option, row.value);
    // -W makes the warning a problem, listed as one and counted, before anything is written
    // (a dry run too); -q does not keep problems back. Either may come before the command.
    std::vector<std::string> before_command = {"-qW"};
    // Gives -qW create ..., two short options in one word ahead of the command.
    before_command.insert(before_command.end(), args.begin(), args.end());
    // The strict runs come before the ordinary one, while the out folder is still empty; once
    // setup.exe has been written, the check that nothing was left could not hold.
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
    // The warning must come first and the summary right after it, so exactly one warning is given.
    // Each row therefore has to cause a single warning.
    EXPECT_TRUE(run.err.starts_with("addon-pack: warning: " + row.warning + "\naddon-pack: wrote "))
        << row.label << ": " << run.err;
    const RunResult quiet_run = ws.Pack(Inserted(args, {"-q"}));
    EXPECT_EQ(0, quiet_run.exit_code) << row.label;
    // With -q the line that names the written file is gone as well, so stderr is empty although
    // the run gave cause for a warning.
    EXPECT_EQ("", quiet_run.err) << row.label;
  }
}

TEST(AddonPack, ExcludeRulesTable) {
  // Fourteen files, eight of which the default excludes leave out. git/kept is a near miss: its
  // folder lacks the dot of .git and has to stay.
  const std::vector<std::string> kFiles = {
      "keep.txt", ".git/config", ".git/objects/ab", "sub/.svn/x", ".hg/y", "sub/.DS_Store",
      "Thumbs.db", "sub/desktop.ini", "notes.txt~", "build/x.o", "src/y.o", "docs/a.md",
      "sub/docs/b.md", "git/kept"};
  // Given patterns add to the defaults. "*.o" takes a file in build and one in src, and "/docs/"
  // takes docs/a.md but not sub/docs/b.md, as the leading '/' ties it to the top: 8 + 3 = 11
  // skipped. The path pattern in the last row takes one file, so 8 + 1 = 9.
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
  // One workspace serves all the rows, which works because a dry run writes nothing that the next
  // row could find.
  Workspace ws;
  for (const std::string& f : kFiles) WriteFileBytes(ws.addon() / f, {1});
  for (const auto& row : cases) {
    auto options = row.options;
    options.push_back("--dry-run");
    const RunResult run = ws.Pack(Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), options));
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    // Each line holds a size and a name, and >> splits at white space, so the names in this test
    // must not contain blanks. Every name is joined with a blank behind it, which is why the
    // expected lists end in one.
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
  // The files appear as entry names, with '\' between levels, in the order they are stored and
  // before the summary line.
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
  // Both folders get the same four files. art.psd and drafts/x.txt are there for the exclude rules
  // to leave out, once by the project file and once by flags.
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
  // Here the output path is a flag, so it is taken from the current folder, the workspace's root.
  // The path in the project file starts from the add-on folder and needs "../" to reach the same
  // out folder.
  const RunResult from_flags = ws.Pack(
      {"create", "--stub", ws.stub().string(), "--name", "Caf\xC3\xA9 Addon", "--version", "1.2", "--kind",
       "add", "--folder", "free\\sub", "--codepage", "1252", "--level", "3", "--out", "out/from-flags.exe",
       "--exclude", "*.psd", "--exclude", "drafts/", "plain"});
  ASSERT_EQ(0, from_flags.exit_code) << from_flags.err;
  const Bytes installer = ReadFileBytes(ws.out_dir() / "from-file.exe");
  EXPECT_EQ(installer, ReadFileBytes(ws.out_dir() / "from-flags.exe"));
  // Two outputs could also be equal because both hold nothing but the stub; being longer than the
  // stub rules that out.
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
    // Problems of the project file come first, in the order of its lines. In the second row
    // "version 1" lacks its '=', so it is reported as a line and again as a value that is still
    // missing.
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
    // The rows exist before any workspace does, so their arguments name the stub as STUB and the
    // path is filled in here.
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
  // The folder has no .psd file on purpose: the exclude in the project file then matches nothing,
  // which is worth a warning of its own below.
  WriteFileBytes(ws.addon() / "a.txt", {1});
  WriteFileBytes(ws.addon() / "addon-pack.ini",
                 test::ToBytes("[addon]\nname = From file\nlevel = 5\nexclude = *.psd\n"));
  // The name stands in the file and on the command line, and the flag wins. The usual command line
  // has no --level, so the file's 5 stays in force and is reported without a replacement.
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
  // The list has the size, two blanks and the name. The exact comparison shows that
  // addon-pack.ini, though it lies in the folder, is no entry.
  EXPECT_EQ("1  a.txt\n", dry_run.out) << "the project file is not packed";
  const RunResult all = ws.Pack(Inserted(args, {"--dry-run", "--no-default-excludes"}));
  ASSERT_EQ(0, all.exit_code) << all.err;
  EXPECT_EQ("1  a.txt\n", all.out) << "nor with the other default excludes off";
  const RunResult verbose = ws.Pack(Inserted(args, {"-v"}));
  ASSERT_EQ(0, verbose.exit_code) << verbose.err;
  // With -v the notes are followed directly by the warning about the unused exclude. Lines for
  // single files could come only after that.
  EXPECT_TRUE(verbose.err.starts_with(notes + "addon-pack: warning: ")) << verbose.err;
  const RunResult plain = ws.Pack(args);
  ASSERT_EQ(0, plain.exit_code) << plain.err;
  // Without either option the origin of the values is not mentioned. The words searched for are
  // common to all three notes.
  EXPECT_EQ(plain.err.find(" from \""), std::string::npos) << plain.err;
}

// list --json read back by Python's json module, with and without the code page the names
// were written in: characters where the code page reads them, each byte as U+0080-U+00FF
// where it does not (0x81 is no character of 1252), and the exact bytes of every text
// beyond ASCII in hex.
TEST(AddonPack, ListJsonReadsBack) {
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  // Built directly and not with create, as the third entry's name holds a byte that no text
  // converts to in code page 1252. The quotes, the backslash, the tab and the control character
  // \x1F in the name all need escaping in JSON.
  WriteFileBytes(out, BuildPackage(PeStub(), {"My \"Addon\" \\ \t\x1F", "1.2", "add", "fr\xE9", 0},
                                   {{"a b.txt", test::PatternBytes(3000, 1)},
                                    {"sub\\\xE4.bin", test::PatternBytes(10, 2)},
                                    {"\x81\x80.bin", test::PatternBytes(5, 3)}}));
  const PackageListing listing = test::VerifiedListing(FileSource(out));
  // ascii() writes characters beyond ASCII as escapes, so the result does not depend on the
  // encoding Python prints in. get() gives None where name_hex is absent, as it is for a plain
  // ASCII name.
  const std::string script =
      "import json, sys\n"
      "d = json.load(sys.stdin)\n"
      "print(d['name'], d['version'], d['kind'], ascii(d['folder']), d['folder_hex'],\n"
      "      d['codepage'], d['data_offset'], d['certificate_table'], sep='|')\n"
      "for e in d['entries']:\n"
      "    print(ascii(e['name']), e.get('name_hex'), e['compressed_size'], e['inflated_size'],\n"
      "          e['offset'], sep='|')\n";
  const struct {
    const char* label;
    std::string options;
    std::string trailer;
    // A name is read as a whole or not at all. In code page 1252 the byte 80 alone would be the
    // euro sign, but the 81 before it is no character, so both come back as U+0081 and U+0080.
    // Code page 1251 has characters for the two.
    std::string names[3];
  } cases[] = {
      {"no code page", "", "|'fr\\xe9'|6672e9|None|",
       {"'a b.txt'|None", "'sub\\\\\\xe4.bin'|7375625ce42e62696e", "'\\x81\\x80.bin'|81802e62696e"}},
      {"code page 1252", "--codepage=1252", "|'fr\\xe9'|6672e9|1252|",
       {"'a b.txt'|None", "'sub\\\\\\xe4.bin'|7375625ce42e62696e", "'\\x81\\x80.bin'|81802e62696e"}},
      {"code page 1251", "--codepage=1251", "|'fr\\u0439'|6672e9|1251|",
       {"'a b.txt'|None", "'sub\\\\\\u0434.bin'|7375625ce42e62696e",
        "'\\u0403\\u0402.bin'|81802e62696e"}},
  };
  for (const auto& row : cases) {
    // sh takes the words after its script as $0, $1 and so on: the packer, the option, the file
    // and the Python script. $1 stands without quotes so that an empty option disappears instead
    // of reaching the packer as an empty argument.
    const RunResult run = ws.Execute(
        "sh", {"-c", "\"$0\" list --json $1 \"$2\" | python3 -c \"$3\"", ADDON_PACK, row.options,
               out.string(), script});
    // A pipeline ends with the exit code of its last command, so this is Python's. If list printed
    // no JSON, json.load would fail and show here.
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    std::ostringstream expected;
    // Python's print gives False for an installer without a certificate table. 4096 is the size of
    // the default stub, behind which the package begins.
    expected << "My \"Addon\" \\ \t\x1F|1.2|add" << row.trailer << "4096|False\n";
    for (std::size_t i = 0; i < 3; ++i) {
      const EntryInfo& e = listing.entries[i];
      expected << row.names[i] << "|" << e.EntrySize << "|" << e.InflatedSize << "|" << e.Offset
               << "\n";
    }
    EXPECT_EQ(expected.str(), run.out) << row.label;
  }
}

TEST(AddonPack, FailedWriteToStandardOutputIsAFailure) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", {1});
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  for (const char* command : {"list", "verify", "--help"}) {
    // The redirection sits inside the inner shell, because Execute itself sends standard output to
    // a file. Writing to /dev/full fails with "No space left on device", so the packer has to
    // notice the error instead of ending with exit code 0.
    const RunResult run = ws.Execute("sh", {"-c", "\"$0\" $1 \"$2\" >/dev/full", ADDON_PACK, command,
                                            out.string()});
    EXPECT_EQ(1, run.exit_code) << command;
    EXPECT_EQ("addon-pack: cannot write to standard output: No space left on device\n", run.err)
        << command;
  }
#ifdef ADDON_PACK_EXE
  // The Windows build tells a full disk from a reader gone.
  const RunResult windows = ws.Execute("sh", {"-c", "\"$0\" \"$1\" --help >/dev/full", ADDON_WINE_RUN, ADDON_PACK_EXE});
  EXPECT_EQ(1, windows.exit_code);
  EXPECT_EQ("addon-pack: cannot write to standard output: No space left on device\r\n", windows.err);
#endif
}

// How a run ended whose standard output was a pipe without a reader.
struct PipeRun {
  // The starting value -1 reads neither as an exit nor as an end by a signal, so a run that could
  // not be started fails the checks of its row.
  int status = -1;  // as waitpid gives it
  std::string err;
};

// Runs `command` (program first) in `dir` with standard output a pipe whose reader is
// gone before it starts, and SIGPIPE ignored or not; stderr goes to a file.
PipeRun RunWithReaderGone(std::vector<std::string> command, const fs::path& dir, bool ignore_sigpipe) {
  // argv points into the strings of `command`, which is this function's own copy and stays alive
  // until execv has read it. The array has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) return {};
  // The reading end is closed before the fork, so the child does not inherit it and no reader
  // exists at any time. The child's first write then fails for certain, without a race against a
  // reader that is about to go.
  close(ends[0]);
  const fs::path err_file = dir / "reader-gone.err";
  const pid_t child = fork();
  if (child == 0) {
    // An ignored signal stays ignored across execv, and the default stays the default. Setting it
    // in both cases keeps the result from depending on what the test runner itself inherited.
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    const int err = creat(err_file.c_str(), 0644);
    // Each step must succeed before the next, so the program is not run with the wrong descriptors
    // or in the wrong folder. execv comes back only when it failed.
    if (err >= 0 && dup2(err, 2) == 2 && dup2(ends[1], 1) == 1 && chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    // _exit skips the exit handlers and the buffered output that the child shares as copies with
    // the test process. 127 is the code a shell gives for a command it could not run, and no row
    // expects it.
    _exit(127);
  }
  close(ends[1]);
  PipeRun run;
  // When the fork or the wait fails, the default result with status -1 goes back instead of a
  // half-filled one.
  if (child < 0 || waitpid(child, &run.status, 0) != child) return {};
  run.err = ReadFileText(err_file);
  fs::remove(err_file);
  return run;
}

// Output whose reader went away ("addon-pack --help | head -1") ends the program quietly:
// on Linux SIGPIPE ends it (or exit 141, 128 + SIGPIPE, where SIGPIPE is ignored), and the
// Windows build exits with 141 too.
TEST(AddonPack, ReaderGoneEndsQuietly) {
  Workspace ws;
  const struct {
    const char* label;
    std::vector<std::string> command;
    bool ignore_sigpipe;
    bool ended_by_sigpipe;
  } rows[] = {
      {"Linux", {ADDON_PACK, "--help"}, false, true},
      {"Linux, SIGPIPE ignored", {ADDON_PACK, "--help"}, true, false},
#ifdef ADDON_PACK_EXE
      {"Windows", {ADDON_WINE_RUN, ADDON_PACK_EXE, "--help"}, false, false},
#endif
  };
  for (const auto& row : rows) {
    const PipeRun run = RunWithReaderGone(row.command, ws.root(), row.ignore_sigpipe);
    if (row.ended_by_sigpipe) {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << row.label << ": " << run.status;
    } else {
      EXPECT_TRUE(WIFEXITED(run.status)) << row.label << ": " << run.status;
      EXPECT_EQ(141, WEXITSTATUS(run.status)) << row.label;
    }
    // A reader that went away brings no message, unlike the full device in the test of failed
    // writes, which has to be reported.
    EXPECT_EQ("", run.err) << row.label;
  }
}

// Whether `pid` is writing in `folder`: a scratch file's name shows there, or (an unnamed
// Linux scratch file has none) one of its descriptors is open on a file in it.
bool WritesIn(pid_t pid, const fs::path& folder) {
  for (const std::string& name : FolderListing(folder)) {
    if (name.ends_with(".tmp")) return true;
  }
  std::error_code error;
  // Each entry of this folder is a link to what the descriptor is open on. For an unnamed file
  // Linux still shows a path inside the folder it was made in, so its parent can be compared.
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // The error codes take the place of exceptions, since the process may end at any moment and its
  // folder under /proc with it. That counts as not writing and must not break off the test.
  for (fs::directory_iterator it(fds, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(it->path(), unreadable);
    // The comparison is one of spellings: `folder` has to be an absolute path without links in it,
    // as the system reports the target in that form.
    if (!unreadable && target.parent_path() == folder) return true;
  }
  return false;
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

// `package`, built on PeStub, with `table` appended as a signing tool appends its
// certificate table: the PE32 header's security directory (data directory 4) names it.
Bytes WithCertificateTable(Bytes package, const Bytes& table) {
  // Writes the lowest byte first, as PE headers store numbers: 0x10B with width 2 becomes 0B 01.
  // at() throws if the place lies outside the package instead of writing past its end.
  const auto put = [&](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) package.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Works for packages on PeStub, whose PE header stands at 0x40. The optional header follows the
  // 4 bytes of the signature and the 20 of the file header, hence 24.
  constexpr std::size_t kPeAt = 0x40, kOptionalAt = kPeAt + 24;
  // 224 is 96 bytes of fixed fields and 16 data directories of 8 bytes each, the usual size for
  // PE32.
  put(kPeAt + 20, 224, 2);           // the optional header's size
  put(kOptionalAt, 0x10B, 2);        // PE32
  put(kOptionalAt + 92, 16, 4);      // data directories
  // The size before the table is appended is the table's place in the file, so this has to come
  // before the insertion. The security directory holds a file offset here, unlike other
  // directories, which hold addresses in memory. Directory 4 starts at 96 + 4 * 8 = 128 in the
  // optional header.
  put(kOptionalAt + 96 + 4 * 8, static_cast<std::uint32_t>(package.size()), 4);
  put(kOptionalAt + 96 + 4 * 8 + 4, static_cast<std::uint32_t>(table.size()), 4);
  package.insert(package.end(), table.begin(), table.end());
  return package;
}

// Packages create never writes, as verify, list and extract judge them: errors where the
// installer fails or refuses (exit 1), warnings where it installs other than meant (exit 0,
// or 1 with -W); extract writes nothing for an error.
TEST(AddonPack, VerifyListAndExtractJudgeAsTheInstallerWill) {
  const struct {
    const char* label;
    std::vector<std::pair<std::string, Bytes>> entries;
    bool front_zeroed;
    // The three codes belong together. 0, 1, 0 is a warning that fails just with -W. 1, 1, 1 is an
    // error that makes list fail too. 1, 1, 0 is the file whose front is no program: verify
    // refuses it, while list can still read the package.
    int verify_exit, verify_w_exit, list_exit;
    std::string message;  // part of verify's stderr (and, with a certificate table, of list's)
    Bytes certificate_table = {};
  } rows[] = {
      {"names Windows takes for one", {{"a.txt", {1}}, {"A.TXT", {2}}}, false, 0, 1, 0,
       "warning: entry 1 \"a.txt\" and entry 2 \"A.TXT\" name one file on Windows: the later replaces the earlier"},
      {"a file and a folder of one name", {{"a", {1}}, {"a\\b", {2}}}, false, 1, 1, 1,
       "entry 1 \"a\" is a file, and entry 2 \"a\\b\" needs a folder of that name"},
      {"a '/' in a name", {{"ok.txt", {1}}, {"docs/readme.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"docs/readme.txt\": name holds a '/', which the installer does not take for a folder level"},
      {"a name that leaves the folder", {{"ok.txt", {1}}, {"..\\evil.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"..\\evil.txt\": name has a '..' level"},
      {"a front that is no program", {{"ok.txt", {1}}}, true, 1, 1, 0,
       "not a Windows program (no PE header at its front)"},
      {"a folder level Windows drops a dot of", {{"ok.txt", {1}}, {"sub.\\x.txt", {2}}}, false, 0, 1, 0,
       "warning: entry 2 \"sub.\\x.txt\" installs as \"sub\\x.txt\": Windows drops '.' levels and the dots"},
      {"a folder level ending in a blank", {{"ok.txt", {1}}, {"sub \\x.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub \\x.txt\": name has a level Windows would make under another name than the one it is "
       "reached by"},
      {"the console's device", {{"ok.txt", {1}}, {"CONIN$", {2}}}, false, 1, 1, 1,
       "entry 2 \"CONIN$\": name names a device (CONIN$)"},
      {"a name ending in a '.' level", {{"ok.txt", {1}}, {"sub\\.", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\.\": name ends in a '.' level, which Windows takes for the folder it lies in"},
      {"a name ending in two '.' levels", {{"ok.txt", {1}}, {"sub\\.\\.", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\.\\.\": name ends in a '.' level"},
      {"LPT with a superscript one (code page 1252)", {{"ok.txt", {1}}, {"LPT\xB9", {2}}}, false, 1, 1, 1,
       "entry 2 \"LPT\\xB9\": name names a device (LPT\\xB9)"},
      {"com with a superscript two and an extension", {{"ok.txt", {1}}, {"sub\\com\xB2.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\com\\xB2.txt\": name names a device (com\\xB2.txt)"},
      {"COM with a superscript three", {{"ok.txt", {1}}, {"COM\xB3", {2}}}, false, 1, 1, 1,
       "entry 2 \"COM\\xB3\": name names a device (COM\\xB3)"},
      {"a device with a blank before its extension", {{"ok.txt", {1}}, {"con .txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"con .txt\": name names a device (con .txt)"},
      {"a certificate table of 64 'X' bytes", {{"ok.txt", {1}}}, false, 0, 1, 0,
       "warning: the certificate table is no list of WIN_CERTIFICATE entries: its entry 1 (at offset ",
       Bytes(64, 'X')},
  };
  for (const auto& row : rows) {
    Workspace ws;
    const fs::path out = ws.out_dir() / "setup.exe";
    Bytes package = BuildPackage(PeStub(), {"N", "1", "add", "free", 0}, row.entries);
    // Clears the first two bytes, which hold the "MZ" a Windows program begins with. The package
    // behind the stub stays whole, so only the front is at fault.
    if (row.front_zeroed) package[0] = package[1] = 0;
    // Added last, so the table lies behind the complete package, as in a signed file. The trailer
    // is then no longer at the very end of the file.
    if (!row.certificate_table.empty()) package = WithCertificateTable(package, row.certificate_table);
    WriteFileBytes(out, package);
    const RunResult verify = ws.Pack({"verify", out.string()});
    EXPECT_EQ(row.verify_exit, verify.exit_code) << row.label << ": " << verify.err;
    EXPECT_NE(std::string::npos, verify.err.find(row.message)) << row.label << ": " << verify.err;
    EXPECT_EQ(row.verify_w_exit, ws.Pack({"verify", "-W", out.string()}).exit_code) << row.label;
    const RunResult list = ws.Pack({"list", "--json", out.string()});
    EXPECT_EQ(row.list_exit, list.exit_code) << row.label << ": " << list.err;
    // Counts objects in the JSON: one for each entry and two for the rest of the document. It
    // shows that refused entries are listed as well. None of the names in the table contains a
    // brace, which would upset the count.
    EXPECT_EQ(row.entries.size() + 2, static_cast<std::size_t>(std::count(list.out.begin(), list.out.end(), '{')))
        << row.label << ": every entry is listed\n" << list.out;
    if (!row.certificate_table.empty()) {
      EXPECT_NE(std::string::npos, list.err.find(row.message)) << row.label << ": " << list.err;
      const std::string offset = std::to_string(package.size() - row.certificate_table.size());
      // The table's first four bytes are read as its entry's length, lowest byte first. Four 'X'
      // bytes are 0x58585858, which is 1482184792, far more than the 64 bytes there are. The table
      // was appended last, so its offset is the file's size less its own.
      EXPECT_NE(std::string::npos, verify.err.find(offset + ") claims 1482184792 bytes, of 64 left\n"))
          << row.label << ": " << verify.err;
    }
    // The rows that list fails for are tried with extract too. The target folder must not even be
    // made, so the refusal has to come before the first write, although most of these packages
    // begin with a sound ok.txt.
    if (row.list_exit != 0) {
      EXPECT_NE(std::string::npos, list.out.find("\"refused\": ")) << row.label << ": " << list.out;
      const fs::path into = ws.root() / "x";
      const RunResult extract = ws.Pack({"extract", out.string(), into.string()});
      EXPECT_EQ(1, extract.exit_code) << row.label << ": " << extract.err;
      EXPECT_FALSE(fs::exists(into)) << row.label;
    }
  }
}

// `package` with the first `from` after `after` replaced by `to` (of the same length).
Bytes Patched(Bytes package, std::uint64_t after, const std::string& from, const std::string& to) {
  // The search starts at `after`, so the same letters in the stub are not hit. When `from` is not
  // found the package comes back unchanged, and a `to` longer than `from` would overwrite what
  // follows it.
  const auto at = std::search(package.begin() + static_cast<std::ptrdiff_t>(after), package.end(), from.begin(), from.end());
  if (at != package.end()) std::copy(to.begin(), to.end(), at);
  return package;
}

// A damaged installer: list shows every entry it can read, the damage marked where it is in
// the words verify gives it (text and JSON), and fails as verify does.
TEST(AddonPack, ListOfADamagedInstallerMarksTheDamage) {
  const Bytes sound = BuildPackage(PeStub(), {"N", "1", "add", "free", 0},
                                   {{"a.txt", test::PatternBytes(3000, 1)},
                                    {"b.txt", test::PatternBytes(2000, 2)},
                                    {"c.txt", test::PatternBytes(1000, 3)}});
  const PackageListing listing = test::VerifiedListing(MemorySource(sound));
  const std::uint64_t list_at = static_cast<std::uint64_t>(listing.trailer.DataOffset);
  // The entry list holds a name, '|' and the size in digits, so this number is part of the text to
  // patch. Putting nines in place of its digits keeps the length of the list and makes the size
  // larger than the room left for the entry.
  const std::string c_size = std::to_string(listing.entries[2].EntrySize);
  const struct {
    const char* label;
    Bytes package;
    std::vector<std::string> listed;  // the entries read: name, or name and "?" for damaged
    // A row without a value is one where the list itself cannot be followed any further: reading
    // stops at the bad line, and `listed` ends with the entry before it.
    std::optional<std::size_t> damaged;  // the entry the damage is in; none: the reading stopped
  } rows[] = {
      {"entry 2's zlib stream damaged",
       [&] {
         Bytes b = sound;
         // Inverts the stream's first byte. Its low four bits name the method, which is 8 for
         // deflate and becomes 7, so the stream is refused at its header while the entry list
         // stays intact.
         b[listing.entries[1].Offset] ^= 0xFF;  // its zlib header
         return b;
       }(),
       {"a.txt", "b.txt", "c.txt"},
       1},
      {"entry 3's bytes reach into the trailer",
       Patched(sound, list_at, "c.txt|" + c_size, "c.txt|" + std::string(c_size.size(), '9')),
       {"a.txt", "b.txt"},
       std::nullopt},
      {"line 2 without its '|'", Patched(sound, list_at, "b.txt|", "b.txt_"), {"a.txt"}, std::nullopt},
  };
  // Puts the two JSON fields of a damage, its words and its offset, back into the form verify
  // prints. One text can then be compared in both outputs.
  const std::string script =
      "import json, sys\n"
      "d = json.load(sys.stdin)\n"
      "text = lambda w: None if w is None else '%s (at offset %d)' % (w['what'], w['offset'])\n"
      "print(d['damaged'], text(d['read_stopped']), sep='|')\n"
      "for e in d['entries']:\n"
      "    print(e['name'], e['inflated_size'], text(e.get('damage')), sep='|')\n";
  for (const auto& row : rows) {
    Workspace ws;
    const fs::path out = ws.out_dir() / "setup.exe";
    WriteFileBytes(out, row.package);
    const RunResult verify = ws.Pack({"verify", out.string()});
    EXPECT_EQ(1, verify.exit_code) << row.label;
    const std::string prefix = "addon-pack: \"" + out.string() + "\": ";
    ASSERT_TRUE(verify.err.starts_with(prefix) && verify.err.ends_with("\n")) << row.label << ": " << verify.err;
    // What verify says between its prefix and the final newline is taken as the expected wording
    // for list. The assertion before it makes sure that both are there, as the length is worked
    // out by subtracting them.
    const std::string damage = verify.err.substr(prefix.size(), verify.err.size() - prefix.size() - 1);

    const RunResult list = ws.Pack({"list", out.string()});
    EXPECT_EQ(1, list.exit_code) << row.label;
    EXPECT_EQ(verify.err, list.err) << row.label;
    EXPECT_NE(std::string::npos, list.out.find("Entries:    " + std::to_string(row.listed.size())))
        << row.label << ":\n" << list.out;
    std::ostringstream json;
    json << "True|" << (row.damaged ? "None" : damage) << "\n";
    for (std::size_t i = 0; i < row.listed.size(); ++i) {
      // Comes from the sound package. The damage changes neither the names nor the sizes of the
      // entries that can still be read, so these values hold for the patched file too.
      const EntryInfo& e = listing.entries[i];
      // Comparing an optional without a value with a number gives false, so in the rows where
      // reading stopped no single entry is marked.
      const bool damaged = row.damaged == i;
      std::ostringstream line;
      // A damaged entry has no inflated size to show, as its stream could not be unpacked: '?'
      // takes the place in the column and null, printed as None, in the JSON.
      line << std::setw(12) << e.EntrySize << std::setw(12) << (damaged ? "?" : std::to_string(e.InflatedSize))
           << "  " << e.EntryName << (damaged ? "  [damaged: " + damage + "]" : "") << "\n";
      EXPECT_NE(std::string::npos, list.out.find(line.str())) << row.label << ": " << line.str() << "in\n" << list.out;
      json << e.EntryName << "|" << (damaged ? "None" : std::to_string(e.InflatedSize)) << "|"
           << (damaged ? damage : "None") << "\n";
    }
    // When reading stopped, the damage belongs to no listed entry and has to close the listing, so
    // a reader sees that more may have followed.
    if (!row.damaged) {
      EXPECT_TRUE(list.out.ends_with("  [damaged: " + damage + "; nothing after it can be read]\n"))
          << row.label << ":\n" << list.out;
    }
    const RunResult list_json = ws.Execute(
        "sh", {"-c", "\"$0\" list --json \"$1\" | python3 -c \"$2\"", ADDON_PACK, out.string(), script});
    EXPECT_EQ(json.str(), list_json.out) << row.label << ": " << list_json.err;
  }
  // Without its trailer there is nothing to list: the error alone, as before.
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  // The search begins 1037 bytes before the end, within the trailer. One changed letter there is
  // enough for the file to count as having no package, so list prints nothing on standard output.
  WriteFileBytes(out, Patched(sound, sound.size() - 1037, "Plus", "Plum"));
  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(1, list.exit_code);
  EXPECT_EQ("", list.out);
  EXPECT_EQ("addon-pack: \"" + out.string() + "\": not an add-on installer (no package found at its end)\n", list.err);
}

// What a run left that was acted on while it wrote: its exit code (nullopt when it ended
// before the act or not by exit) and its stderr.
struct WatchedRun {
  std::optional<int> exit_code;
  std::string err;
};

// Everything readable on a terminal's master side so far, without waiting.
void ReadTerminal(int master, std::string& shown) {
  char buffer[4096];
  // Relies on O_NONBLOCK, which ActWhenWriting sets on the descriptor: read then fails when
  // nothing is waiting, and the loop ends. On a blocking descriptor the last call would hang.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
}

// Runs `command` (program first) in `dir` and calls `act` with its process id as soon as
// it writes a scratch file in `watched` (on a terminal: and has drawn its progress line).
// Its stderr goes to a file, or with `on_terminal` to a pseudo-terminal.
WatchedRun ActWhenWriting(std::vector<std::string> command, const fs::path& dir, const fs::path& watched,
                          const std::function<void(pid_t)>& act, bool on_terminal = false) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path err_file = dir / "interrupted.err";
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  // Without a terminal -1 stands for "none", and the later steps ask on_terminal before they use
  // it.
  const int master = on_terminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
  // The other side of a pseudo-terminal cannot be opened before grantpt and unlockpt have
  // succeeded, so both come before the fork. On failure the empty result has no exit code and
  // fails the caller's comparison.
  if (on_terminal && (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)) return {};
  const std::string terminal = on_terminal ? ptsname(master) : "";
  if (on_terminal) fcntl(master, F_SETFL, O_NONBLOCK);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    // The child's standard error becomes the terminal's other side or a plain file. Standard
    // output stays that of the test process.
    const int err = on_terminal ? open(terminal.c_str(), O_RDWR) : creat(err_file.c_str(), 0644);
    if (err >= 0 && dup2(err, 2) == 2 && chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  bool ready = false;
  bool ended = false;
  while (!ready && !ended) {
    if (on_terminal) ReadTerminal(master, shown);
    // A scratch file alone is too early on a terminal, as the progress line may not be drawn yet;
    // the '%' in what was read so far shows that it has been.
    ready = WritesIn(child, watched) && (!on_terminal || shown.find('%') != std::string::npos);
    // With WNOHANG the call gives 0 while the child runs. Any other answer means it is gone and
    // already waited for, so its process id must not be used again: `act` and the second waitpid
    // are both skipped.
    ended = waitpid(child, nullptr, WNOHANG) != 0;
    // Looks again every two milliseconds, often enough to catch a pack that takes a while and
    // without keeping a processor busy.
    if (!ready && !ended) usleep(2000);
  }
  WatchedRun result;
  if (!ended) {
    act(child);
    int status = 0;
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status);
    // Stays empty when the child was ended by a signal, so a packer killed by SIGINT is told apart
    // from one that cleans up and exits with 130.
    if (exited) result.exit_code = WEXITSTATUS(status);
  }
  if (on_terminal) {
    // What the packer wrote after the act, such as its last message, is still in the terminal and
    // has to be fetched before the descriptor is closed.
    ReadTerminal(master, shown);
    close(master);
    result.err = shown;
  } else {
    result.err = ReadFileText(err_file);
    fs::remove(err_file);
  }
  return result;
}

WatchedRun InterruptWhenWriting(const std::vector<std::string>& command, const fs::path& dir,
                                const fs::path& watched, int signal_number, bool on_terminal = false) {
  return ActWhenWriting(command, dir, watched, [=](pid_t child) { kill(child, signal_number); }, on_terminal);
}

// Large enough that a pack is still running when its first scratch file shows.
void WriteLargeAddon(const Workspace& ws) {
  WriteFileBytes(ws.addon() / "a.bin", test::Noise(96 << 20, 1));
  // 32 << 20 is 33554432 bytes, a number the test of the growing file spells out in its expected
  // message. Changing this size means changing that text.
  WriteFileBytes(ws.addon() / "b.bin", test::Noise(32 << 20, 2));
}

// A pack stopped by a signal removes its temporary files and exits with 128 + the signal.
TEST(AddonPack, InterruptedPackLeavesNoTemporaryFile) {
  Workspace ws;
  WriteLargeAddon(ws);
  auto command = Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"--threads", "2"});
  // The command is started with execv and not through Execute, so the program has to be its first
  // word and nothing needs quoting.
  command.insert(command.begin(), ADDON_PACK);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const WatchedRun run = InterruptWhenWriting(command, ws.root(), ws.out_dir(), signal_number);
    // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP. A run that ended before the signal, or
    // was killed by it, has no exit code and is unequal to each of them.
    EXPECT_EQ(128 + signal_number, run.exit_code) << "signal " << signal_number;
    EXPECT_EQ("addon-pack: interrupted\n", run.err) << "signal " << signal_number;
    // Checked in each round, and needed for the next: a scratch file left behind would make
    // WritesIn report the following run as writing before it is.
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
  // The progress line ends in " left" and blanks. The \r\n after it is the packer's own line end,
  // without which the word "interrupted" would stand on the same line.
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
  // The second of the two files by name, and the one whose size the expected message quotes.
  const fs::path grown = ws.addon() / "b.bin";
  const WatchedRun run = ActWhenWriting(command, ws.root(), ws.out_dir(), [&](pid_t) {
    // Appending leaves the old bytes as they are, so the size is what gives the change away:
    // 33554432 + 1000 = 33555432. The stream is a temporary and is closed at the end of the
    // statement, so the bytes have reached the file when the function returns.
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
  // The user nobody has to get through the root folder to reach the files. The out folder is
  // opened to everyone as well, so that a refusal comes from the three unreadable places and not
  // from the output.
  fs::permissions(ws.root(), open);
  fs::permissions(ws.out_dir(), fs::perms::all);
  WriteFileBytes(ws.addon() / "ok.txt", {1});
  const std::vector<std::string> unreadable = {"secret.txt", "sub/also-secret.bin", "locked/inside.txt"};
  // Files are written before any right is taken away; once "locked" has no rights, an ordinary
  // user could not put inside.txt into it.
  for (const std::string& file : unreadable) WriteFileBytes(ws.addon() / file, {2});
  fs::permissions(ws.addon() / "secret.txt", fs::perms::none);
  fs::permissions(ws.addon() / "sub/also-secret.bin", fs::perms::none);
  fs::permissions(ws.addon() / "locked", fs::perms::none);
  // Root reads files whatever their rights, so setpriv changes the user for the packer alone.
  // Execute's shell opens the files for the two outputs before that, still with the rights of the
  // test.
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
    // A set, because the order in which the three places are found is not part of what is tested.
    // The exact comparison still catches a missing or an additional line.
    std::set<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.insert(line);
    EXPECT_EQ(expected, lines) << label << ": " << run.err;
    EXPECT_EQ("", run.out) << label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << label;
  }
  fs::permissions(ws.addon() / "locked", fs::perms::owner_all);  // so the workspace can go
}

// Every file below `dir`, by its path below it ('/' between levels), with its bytes.
std::map<std::string, Bytes> FilesBelow(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Folders do not appear themselves, so an empty one makes no difference between two trees.
    // Paths are taken relative to `dir`, which makes trees in different places comparable.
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
  // The old file is in the way with other bytes and another length, and its folder already exists,
  // so extract has to replace the one and accept the other.
  WriteFileBytes(into / "free/a.txt", Bytes(5, 'o'));  // an older file is replaced
  const RunResult run = ws.Pack({"extract", out.string(), into.string()});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("addon-pack: extracted 3 files into \"" + (into / "free").string() + "\"\n", run.err);
  // Compares paths and bytes in one step, the empty file included. The package's folder is "free",
  // so the files are expected one level below the folder given.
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
  // The folder "free.\." comes out as free, "sub.\a.txt" as sub/a.txt, and ".\b.txt. " loses its
  // '.' level in front and the dot and blank at its end.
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
    // The link is made for each row, though a single one goes through it. That is why "out" is
    // what the listing of free has to show at the end.
    fs::create_directory_symlink(ws.out_dir(), into / "free/out");
    // A sound ok.txt stands before the refused entry. An extract that checked the names one by one
    // while writing would leave it behind, and the listing of free would show it.
    WriteFileBytes(ws.out_dir() / "setup.exe",
              BuildPackage(PeStub(), {"N", "1", "add", row.folder, 0},
                           {{"ok.txt", {1}}, {row.name, test::PatternBytes(10)}}));
    const auto before = FolderListing(ws.root());
    const RunResult run = ws.Pack({"extract", (ws.out_dir() / "setup.exe").string(), into.string()});
    EXPECT_EQ(1, run.exit_code) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    // From x/free the name "..\..\evil.txt" leads to the workspace's root, so a file written there
    // would change this listing. One written through the link would show in the out folder, which
    // the next check covers.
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
  // The letter œ is byte 9C in code page 1252 and does not exist in Latin-1. Taking each byte for
  // the character of the same number would pass for é and fail here.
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
  // The files come back under the names they had before packing, so the way from UTF-8 to the code
  // page and back loses nothing.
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
  // The byte cannot be shown as a character, so the message writes it out as \x81. The entry
  // ok.txt before it is readable, yet it is not extracted either.
  EXPECT_EQ("addon-pack: EntryName \"\\x81.txt\" is no text of code page 1252\n"
            "addon-pack: 1 problem, nothing written\n", run.err);
  EXPECT_FALSE(fs::exists(into));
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
  // A copy and not a link: the packer looks for its stub from where the program really lies, so a
  // link here would lead it out of the prefix folder.
  fs::copy_file(ADDON_PACK, prefix / "bin/addon-pack");
  // Differs from the workspace's stub in size, 2048 bytes against 4096, and in content, so
  // DataOffset already tells which of the two was used.
  const Bytes installed_stub = PeStub(2048, 7);
  WriteFileBytes(prefix / "share/addon-pack/Addons_install.exe", installed_stub);
  fs::create_directories(link.parent_path());
  fs::create_symlink(prefix / "bin/addon-pack", link);

  for (const InstalledStubRow& row : kInstalledStubRows) {
    const fs::path out = ws.out_dir() / "setup.exe";
    // Just the last row keeps --stub. The installed stub is present in that row too, so the run
    // shows that the option comes before it.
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

#ifdef ADDON_PACK_EXE
// try on a machine without Wine: one line naming what to install, and nothing made in the
// temporary folder.
TEST(AddonPack, TryWithoutWineNamesThePackagesToInstall) {
  Workspace ws;
  fs::create_directories(ws.root() / "tmp");
  // The shell finds `env` through the normal PATH, and the packer is named by its path, so the
  // useless PATH affects just the packer's own search for Wine. TMPDIR points into the workspace,
  // where the last check can see anything made by this run.
  const RunResult run = ws.Execute("env", {"PATH=/nonexistent", "TMPDIR=" + (ws.root() / "tmp").string(), ADDON_PACK,
                                           "try", ws.stub().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "addon-pack: try runs the installer under Wine, which is not installed: install the packages wine and "
            "wine32 (Debian: dpkg --add-architecture i386; apt install wine wine32:i386)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_empty(ws.root() / "tmp"));
}

#ifdef ADDON_PACK_EXE
// On Windows try would install the add-on for real: it is refused, with a non-zero exit.
TEST(AddonPackOnWindows, TryIsRefused) {
  Workspace ws;
  const RunResult run = ws.Execute(ShellQuoted(ADDON_WINE_RUN), {ADDON_PACK_EXE, "try", ws.stub().string()});
  // The stub's path is valid, so the refusal cannot come from a missing file; the text below
  // confirms that the system is the reason.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("addon-pack: try is for Linux"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}
#endif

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
  // Two quoted words, the wrapper and the Windows program. Execute puts them into the line
  // unchanged, so the shell sees the second as the first argument of the wrapper.
  const std::string windows_pack = ShellQuoted(ADDON_WINE_RUN) + " " + ShellQuoted(ADDON_PACK_EXE);

  ASSERT_EQ(0, ws.Pack(linux_args).exit_code);
  const RunResult create = ws.Execute(windows_pack, windows_args);
  ASSERT_EQ(0, create.exit_code) << create.err;
  EXPECT_EQ(ReadFileBytes(ws.out_dir() / "linux.exe"), ReadFileBytes(ws.out_dir() / "windows.exe"));

  const RunResult verify = ws.Execute(windows_pack, {"verify", "out/linux.exe"});
  EXPECT_EQ(0, verify.exit_code) << verify.err;
  // 30,000 + 500 + kMinBlockedEntrySize + 1000 makes the 1,080,076 bytes, so this number has to
  // change with that constant, which is 1,048,576. The Windows build ends its lines with \r\n.
  EXPECT_EQ("OK: 3 entries, 1.0 MiB (1,080,076 bytes) installed\r\nStub: " +
                UnknownStubLine(ws.stub()) + "\r\n",
            verify.out);

  // Removes the good output, so that the listing after the failed run shows whether that run left
  // a file of its own.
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
  // The attempt to write to STUB.exe must not have touched stub.exe, which is the same file for a
  // Windows program.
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
  // The signal goes to the process that was started here, the wrapper, so the test also depends on
  // it reaching the packer from there.
  const WatchedRun run = InterruptWhenWriting(command, ws.root(), ws.out_dir(), SIGINT);
  EXPECT_EQ(130, run.exit_code);
  // Looks at the end alone, as Wine may write messages of its own to standard error before the
  // packer does.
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
    // The name in the 932 row ends in a character written as 95 5C there, whose second byte is
    // that of '\'. It is accepted in --name, while the table of bad input shows it refused in a
    // file name.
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
    // Both builds get the same arguments except for the output's name, so a difference in the
    // bytes can come only from the builds.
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
    // The Linux side opens the Windows build's output by its intended name. A path squeezed
    // through an ANSI code page would have made a file of another name, and there would be nothing
    // to compare.
    EXPECT_EQ(linux_bytes, ReadFileBytes(ws.root() / home / windows_out)) << row.code_page;
    EXPECT_EQ(row.files.size(), test::VerifiedListing(MemorySource(linux_bytes)).entries.size()) << row.code_page;
  }
}

// The Windows packer's excludes: the default ones and given patterns ignore case there, as
// Windows' names do, and a pattern may take '\' between levels.
TEST(AddonPackOnWindows, ExcludesIgnoreCaseAndTakeBackslashes) {
  Workspace ws;
  // Desktop.ini and thumbs.db are written with the opposite first letter from the names in the
  // Linux test of excludes, so they match the defaults only when case is ignored.
  for (const char* file : {"keep.txt", "Desktop.ini", "sub/thumbs.db", "a.psd", "src/deep/x.c", "src/y.c"})
    WriteFileBytes(ws.addon() / file, {1});
  const struct {
    const char* label;
    // "src\deep" without a wildcard takes the folder with its contents, while src\y.c beside it
    // stays.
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
    // The Windows build ends lines with \r\n. The \r is white space to >>, so it does not stick to
    // the names and the lists compare as on Linux.
    std::istringstream lines(run.out);
    std::string size, name, names;
    while (lines >> size >> name) names += name + " ";
    EXPECT_EQ(row.listed, names) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
}
#endif

}  // namespace
}  // namespace addon
