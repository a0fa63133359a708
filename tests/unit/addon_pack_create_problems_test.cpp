// The problems addon-pack create finds, run as a program: every kind of bad input ending
// with its "addon-pack: ..." lines, a non-zero exit and no file left behind; every problem
// of a run listed at once; the code-page hint; files that change or cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// One row of the table below: setup prepares a fresh workspace and returns the program's
// arguments, and the other fields say what stderr must then hold. The error text may hold the
// placeholders ADDON, ROOT and STUB, because the real paths are known only once the workspace
// exists; the test puts them in through WithPaths before it searches.
struct BadInput {
  const char* label;
  std::function<std::vector<std::string>(const Workspace&)>
      setup;          // prepares files, gives the arguments
  std::string error;  // part of stderr
  // The closing count line is left out of this number; the test adds it when listed is true. A row
  // with the defaults thus expects two line ends, and one with 2 expects three. The 2 also serves
  // rows where one input gives two problems, such as a bad icon together with a stub that cannot
  // carry it.
  int lines = 1;      // of stderr: the problem, or with a character refused the hint too
  // Whether the checks found it: one of a list of problems, which their count closes (a
  // line more), "1 problem" included. Not so a wrong command line or a failure while writing.
  bool listed = true;
};

// Puts a harmless good.txt beside the file under test, so the add-on folder is never empty and the
// name given is what causes the problem. The name goes to the file system as raw bytes and may
// hold '/' for subfolders. Names such as "a|b", or GOOD.txt next to good.txt, need a
// case-sensitive file system that accepts them.
std::vector<std::string> WithFile(const Workspace& ws, const std::string& name) {
  WriteFileBytes(ws.addon() / "good.txt", {1, 2, 3});
  WriteFileBytes(ws.addon() / name, {4, 5, 6});
  return ws.CreateArgs(ws.out_dir() / "setup.exe");
}

// The arguments of a pack with two ordinary files. Most rows start here and then change one
// argument or one file, so that the problem reported comes from that change.
std::vector<std::string> Usual(const Workspace& ws) { return WithFile(ws, "more.txt"); }

// A create whose `option` holds `value`, written in `code_page`, refused with `error` and
// the hint about code pages.
BadInput OptionInCodePage(const char* label, const std::string& option, const std::string& value,
                          const std::string& code_page, const std::string& error) {
  // The lambda captures by copy because it runs long after this function has returned, when the
  // strings its parameters refer to may be gone. The 2 stands for the refused character's line and
  // the hint; with listed left at true, the run ends after three lines.
  return {label,
          [=](const Workspace& ws) { return WithCodePage(Replaced(Usual(ws), option, value), code_page); },
          error, 2};
}

// Rows do not depend on one another, since each runs in its own workspace. Those ending in "1,
// false" stop at the command line or while writing, so they print a single line and no count; the
// others are found by the checks and are followed by "N problems, nothing written".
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
       // Two nested folders without a file must give the same problem as a bare add-on folder,
       // because folders alone make no entries.
       fs::create_directories(ws.addon() / "a/b");
       return ws.CreateArgs(ws.out_dir() / "setup.exe");
     },
     "holds no files"},
    {"missing add-on folder",
     [](const Workspace& ws) {
       auto args = ws.CreateArgs(ws.out_dir() / "setup.exe");
       // The add-on folder is the last argument CreateArgs returns, so replacing the last element
       // swaps the folder and leaves the options alone. Other rows rely on the same order when
       // they drop the last argument or insert before it.
       args.back() = (ws.root() / "nowhere").string();
       return args;
     },
     "does not exist"},
    {"link to a folder",
     [](const Workspace& ws) {
       // The link's target lies outside the add-on folder and holds a file, so there would be
       // something to pack if the link were followed.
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
       // The path goes into the output folder and back out, so its text differs from the one given
       // to --stub though it names the same file. The check has to compare the files behind the
       // paths, not their spelling.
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
       // The folder has to exist for "addon/sub/../sub/setup.exe" to resolve. That path is
       // relative, so the row also relies on the program being run in the workspace's root.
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
       // The stub now has 2147483647 - 1051 = 2147482596 bytes. Counting the 1048 bytes that the
       // next row's message shows on top of the stub, the package stands at 2147483644, three
       // below the most allowed. The stub alone therefore passes, and the problem must name an
       // entry.
       return Usual(ws);
     },
     "the package would reach 2 GiB (offsets in it are signed 32-bit): with entry \"",
     1, false},
    {"stub of 2 GiB",
     [](const Workspace& ws) {
       // 0x80000000 is 2147483648, one more than a signed 32-bit offset can hold, so the stub
       // fails before any entry is counted. The total expected in the message, 2147484696, is 1048
       // bytes more than the stub: the package's own data is counted too.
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
       // Options go in before the last argument so that the add-on folder stays at the end. The
       // icon is refused for its content and the stub for its missing optional header, and both
       // are expected in this order, which shows that the first problem does not end the checks.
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
       // The publisher text itself is fine. Asking for it is what makes the stub's missing
       // optional header a problem, since the same stub is accepted when no such option is given.
       args.insert(args.end() - 1, {"--publisher", "Varnek Labs"});
       return args;
     },
     "addon-pack: stub \"STUB\" has no optional header to carry the version resource and icon\n"},
    {"stub that already carries a package",
     [](const Workspace& ws) {
       // A complete package is written over the stub. It still begins with a proper program, so
       // the check for a PE header passes and what is refused is the package behind it.
       WriteFileBytes(ws.stub(), BuildPackage(PeStub(), {"Other", "1", "add", "o", 0},
                                         {{"x.txt", test::PatternBytes(100)}}));
       return Usual(ws);
     },
     "stub \"STUB\" already carries a package: use the bare installer program"},
    {"link loop in the add-on folder",
     [](const Workspace& ws) {
       // The link names itself, so resolving it can never end and the system reports its own
       // error, which the message has to pass on.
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
       // --out has to be the very last argument to lack a value. The add-on folder is therefore
       // taken off first; left behind the option, it would be read as the output path.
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
       // Both the name and the file hold characters beyond ASCII, which gives one line each, and a
       // single hint follows: three lines before the count. The name also holds two Japanese
       // characters, but the line for it is expected to mention just the first character refused.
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
       // The two names differ in the case of all three letters, two of them accented. In code page
       // 1252 they begin with the bytes C9 74 E9 and E9 54 C9, so a comparison that folds ASCII
       // letters alone would take them for different files. All characters fit the code page, so
       // no hint is expected.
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
       // The one row that runs list instead of create, so it needs no add-on files and returns its
       // whole argument list itself.
       return std::vector<std::string>{"list", (ws.root() / "none.exe").string()};
     },
     "cannot open \"ROOT/none.exe\": No such file or directory",
     1, false},
};

TEST(AddonPack, BadInputEndsWithItsProblemAndNoOutput) {
  for (const BadInput& row : kBadInputs) {
    // A new workspace for each row, because some setups overwrite the stub or leave links and odd
    // names behind that would disturb the next row.
    Workspace ws;
    const std::vector<std::string> args = row.setup(ws);
    // Taken after setup and before the run, so the files setup made belong to the expected state
    // and whatever the program adds shows up as a difference.
    const auto root_before = FolderListing(ws.root());
    const RunResult run = ws.Pack(args);
    EXPECT_NE(0, run.exit_code) << row.label;
    EXPECT_TRUE(run.err.starts_with("addon-pack: ")) << row.label << ": " << run.err;
    EXPECT_NE(run.err.find(WithPaths(row.error, ws)), std::string::npos)
        << row.label << ": " << run.err;
    // Output is built under a temporary name first; a message must speak of the path the user
    // gave, not of that scratch file.
    EXPECT_EQ(std::string::npos, run.err.find(".tmp")) << row.label << ": " << run.err;
    // An exact count catches stray extra lines, which the search for the error text would let
    // through. For a refused character: 2 lines for problem and hint, plus 1 for the count, makes
    // 3.
    EXPECT_EQ(row.lines + (row.listed ? 1 : 0), std::count(run.err.begin(), run.err.end(), '\n'))
        << row.label << ": " << run.err;
    // The leading line end means that at least one problem line stands before the count, and the
    // closing one that nothing follows it. The wording is singular for 1 and plural from 2 on.
    // Static, so the expression is compiled once and not for each row.
    static const std::regex kCount("\naddon-pack: (1 problem|[2-9] problems), nothing written\n$");
    // Checked in both directions: a row with listed set to false fails if a count does appear.
    EXPECT_EQ(row.listed, std::regex_search(run.err, kCount)) << row.label << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << row.label;
    EXPECT_EQ("", run.out) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
    // Covers the rows whose --out points somewhere other than the output folder, such as
    // "./stub.exe", where the check of that folder would notice nothing.
    EXPECT_EQ(root_before, FolderListing(ws.root())) << row.label;
    EXPECT_FALSE(fs::exists(ws.addon() / "setup.exe")) << row.label;
  }
}

// Every problem of the input in one run, each on its line, then their count.
TEST(AddonPack, EveryProblemReportedAtOnce) {
  Workspace ws;
  WriteFileBytes(ws.stub(), test::ToBytes("not a program"));
  // Five files give three problems: one for '|', one for '*', and one shared by Case.txt and
  // case.txt, which are reported as a pair. With the stub's that makes the four counted below, and
  // ok.txt must not appear.
  for (const char* name : {"ok.txt", "a|b", "sub/c*d", "Case.txt", "case.txt"}) {
    WriteFileBytes(ws.addon() / name, {1});
  }
  const RunResult run = ws.Pack(ws.CreateArgs(ws.out_dir() / "setup.exe"));
  EXPECT_EQ(1, run.exit_code);
  const std::string addon = ws.addon().string();
  // The whole of stderr is compared, so the order counts as well: the stub first, then the names
  // refused for a character, then the pair that differs in case. The '*' line shows the path with
  // '/' and the EntryName made from it with '\'.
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
    // A flat list of option and value in turn, read two at a time by the loop below.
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
    // A plain ASCII name is present in each run and must show up neither among the problems nor in
    // the hint.
    WriteFileBytes(ws.addon() / "plain.txt", {1});
    for (const std::string& file : row.files) WriteFileBytes(ws.addon() / file, {2});
    std::vector<std::string> args = ws.CreateArgs(ws.out_dir() / "setup.exe");
    for (std::size_t i = 0; i + 1 < row.options.size(); i += 2) {
      // The usual arguments already hold a --name, and giving it twice is an error of its own, so
      // its value is replaced. Other options, such as --codepage, are not there yet and are
      // inserted.
      args = row.options[i] == "--name" ? Replaced(args, "--name", row.options[i + 1])
                                        : Inserted(args, {row.options[i], row.options[i + 1]});
    }
    const RunResult run = ws.Pack(args);
    EXPECT_EQ(1, run.exit_code) << row.label;
    EXPECT_EQ(WithPaths(row.err, ws), run.err) << row.label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << row.label;
  }
}

// A file that grows while it is packed (a build still writing it) may have gone in half
// old, half new: the pack fails naming it, and nothing is written.
TEST(AddonPack, FileThatGrowsWhilePackedFailsThePack) {
  Workspace ws;
  WriteLargeAddon(ws);
  // The helper below takes the whole command with the program as its first element, unlike Pack,
  // which is given the arguments alone.
  auto command = Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), {"--threads", "2"});
  command.insert(command.begin(), ADDON_PACK);
  const fs::path grown = ws.addon() / "b.bin";
  const WatchedRun run = ActWhenWriting(command, ws.root(), ws.out_dir(), [&](pid_t) {
    // Appending leaves the old content in place and adds 1000 bytes: 33554432 becomes 33555432,
    // the two sizes in the expected message. The stream is a temporary, so it is flushed and
    // closed by the end of this statement and the new size is visible before the callback returns.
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
  // The packer may run as another user, who has to be able to pass through the workspace's root to
  // reach the files at all.
  fs::permissions(ws.root(), open);
  // Writable for everyone, so that an empty output folder at the end is due to the problems found
  // and not to a refusal to create files there.
  fs::permissions(ws.out_dir(), fs::perms::all);
  WriteFileBytes(ws.addon() / "ok.txt", {1});
  const std::vector<std::string> unreadable = {"secret.txt", "sub/also-secret.bin", "locked/inside.txt"};
  for (const std::string& file : unreadable) WriteFileBytes(ws.addon() / file, {2});
  fs::permissions(ws.addon() / "secret.txt", fs::perms::none);
  fs::permissions(ws.addon() / "sub/also-secret.bin", fs::perms::none);
  // Done after inside.txt was written, since nothing can be added later. The folder's content
  // cannot be listed any more, so the problem expected names the folder and not the file in it.
  fs::permissions(ws.addon() / "locked", fs::perms::none);
  // The effective user decides what may be read, hence geteuid. The supplementary groups are
  // dropped as well, or one of them might still give access. The parentheses matter: without them
  // the program's path would be joined to the empty string alone and be missing when run as root.
  const std::string program =
      (geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "") + ShellQuoted(ADDON_PACK);
  const std::string addon = ws.addon().string();
  // Compared as a set, so the order of the three problems is left open; the count line still has
  // to say 3.
  const std::set<std::string> expected = {
      "addon-pack: cannot open \"" + addon + "/secret.txt\": Permission denied",
      "addon-pack: cannot open \"" + addon + "/sub/also-secret.bin\": Permission denied",
      "addon-pack: cannot read folder \"" + addon + "/locked\": Permission denied",
      "addon-pack: 3 problems, nothing written"};
  // The dry run must find the same problems as a real pack, so it has to try to open the files too
  // and not just list their names.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dry-run"}}) {
    const RunResult run = ws.Execute(program, Inserted(ws.CreateArgs(ws.out_dir() / "setup.exe"), options));
    const std::string label = options.empty() ? "pack" : "dry run";
    EXPECT_EQ(1, run.exit_code) << label << ": " << run.err;
    std::set<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.insert(line);
    EXPECT_EQ(expected, lines) << label << ": " << run.err;
    // A dry run that succeeds lists the files on stdout; with problems found, that list must not
    // appear.
    EXPECT_EQ("", run.out) << label;
    EXPECT_TRUE(FolderListing(ws.out_dir()).empty()) << label;
  }
  // Deleting inside.txt needs access to the folder that holds it. The two unreadable files can
  // stay as they are, because removing a file depends on its folder's permissions and not on its
  // own.
  fs::permissions(ws.addon() / "locked", fs::perms::owner_all);  // so the workspace can go
}

}  // namespace
}  // namespace addon::test
