// The installer's extraction on a real disk under Wine: ExtractPackage itself, reading
// packages laid out by hand and writing into a folder of the test's own; the containment
// check with Windows' own path rules; the entry files and folder paths it makes.
#include "extraction/extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extraction/containment.h"
#include "extraction/folder_path.h"
#include "extraction/staged_file.h"
#include "package/trailer.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/raw_package.h"
#include "win32/code_page.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/windows_api.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RawPackage;
using test::SamplePackage;
using test::SamplePackageWith;
using namespace std::string_literals;

const test::SampleEntry& kA = test::SampleEntryA();
const test::SampleEntry& kB = test::SampleEntryB();
const std::string kLine1 = kA.Line() + "\r\n";

const auto& Package = test::SamplePackageListing;

// The first entry, then a second one under `line` with `bytes`.
RawPackage WithSecond(const std::string& line, const Bytes& bytes) {
  return Package(kLine1 + line + "\r\n", {kA.stream, bytes});
}

std::string Hex(std::size_t value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// What an extraction did: whether it found a package, the files it left below the root
// (relative names, Windows' separators), and the message that ended it, or "".
struct Extracted {
  bool package = false;
  std::map<std::string, Bytes> files;
  std::string failure;
};

// Writes `file` as the package file and extracts it into a fresh root folder.
Extracted Extract(const Bytes& file) {
  const test::TempFolder folder("extraction_tests");
  const fs::path package = folder.path() / "setup.exe";
  const fs::path root = folder.path() / "addons";
  test::WriteFileBytes(package, file);
  fs::create_directories(root);
  Extracted extracted;
  try {
    const ExtractOutcome outcome = ExtractPackage(root.u16string(), package.u16string());
    extracted.package = !outcome.addon.Name.empty();
  } catch (const std::exception& e) {
    extracted.package = true;
    extracted.failure = e.what();
    const std::u8string path = package.u8string();
    const std::string named = "\"" + std::string(path.begin(), path.end()) + "\": ";
    if (extracted.failure.starts_with(named)) extracted.failure.replace(0, named.size(), "<installer>: ");
  }
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      extracted.files[fs::relative(entry.path(), root / "free").string()] = test::ReadFileBytes(entry.path());
  return extracted;
}

struct InstallerRow {
  const char* label;
  std::function<Bytes()> make;
  bool package;
  std::vector<std::string> entries;  // the names of the whole entries, in order
  std::string failure;               // "<installer>" for the package file's quoted path
};

std::vector<InstallerRow> InstallerRows() {
  auto file = [](RawPackage p) { return [p] { return p.File(); }; };
  auto changed = [&](std::function<void(RawPackage&)> change) { return file(SamplePackageWith(change)); };
  const std::vector<std::string> both = {"a.txt", "sub\\b.bin"};
  const std::vector<std::string> first = {"a.txt"};
  const std::size_t good_size = SamplePackage().File().size();
  const auto limit = static_cast<std::int32_t>(good_size - kTrailerSize);
  Bytes cut = kB.stream;
  cut.resize(cut.size() - 3);
  Bytes longer = kB.stream;
  test::Append(longer, "xy");
  Bytes damaged = kB.stream;
  damaged[2] = 0xFF;

  return {
      {"as a writer makes it", file(SamplePackage()), true, both, ""},
      {"file shorter than a trailer", [] { return Bytes(kTrailerSize - 1, 0); }, false, {}, ""},
      {"Magic in lower case", changed([](RawPackage& p) { p.magic = "plus"; }), false, {}, ""},
      {"Magic with a fifth character", changed([](RawPackage& p) { p.magic = "Plus!"; }), false, {}, ""},
      {"list beginning with a NUL holds nothing to install",
       changed([](RawPackage& p) { p.list.insert(p.list.begin(), '\0'); }), true, {}, ""},
      {"a NUL inside the list ends it",
       file(Package(kLine1 + "\0sub\\b.bin|"s + kB.size + "\r\n", {kA.stream, kB.stream})), true, first, ""},
      {"CR, LF and no line end after the last line",
       file(Package("a.txt|" + kA.size + "\rsub\\b.bin|" + kB.size, {kA.stream, kB.stream})), true, both, ""},
      {"size texts: leading blank, plus sign, hex",
       file(Package("a.txt| " + kA.size + "\r\nsub\\b.bin|+" + kB.size + "\r\nc|$" +
                        Hex(kB.stream.size(), "%zX") + "\r\nd|0x00" + Hex(kB.stream.size(), "%zx"),
                    {kA.stream, kB.stream, kB.stream, kB.stream})),
       true, {"a.txt", "sub\\b.bin", "c", "d"}, ""},
      {"bytes between the entries and the trailer", changed([](RawPackage& p) { p.gap = Bytes(50, 0xEE); }),
       true, both, ""},
      {"a Folder with a drive", changed([](RawPackage& p) { p.trailer.Folder = "C:\\x"; }), true, {},
       "Folder \"C:\\x\" leaves the add-on folder"},
      {"an EntryName with a '..' level after a whole entry", file(WithSecond("..\\a|" + kB.size, kB.stream)), true,
       first, "Entry name \"..\\a\" leaves the add-on folder"},
      {"negative DataOffset", changed([](RawPackage& p) { p.data_offset = -4; }), true, {},
       "<installer>: Entry list offset -4 lies outside the package"},
      {"DataOffset past the trailer", changed([=](RawPackage& p) { p.data_offset = limit + 1; }), true, {},
       "<installer>: Entry list offset " + std::to_string(limit + 1) + " lies outside the package"},
      {"DataOffset at the trailer", changed([=](RawPackage& p) { p.data_offset = limit; }), true, {},
       "<installer>: Fewer than 4 bytes at the entry list offset"},
      {"ListLength reaching into the trailer", changed([=](RawPackage& p) { p.data_offset = limit - 3; }),
       true, {}, "<installer>: Fewer than 4 bytes at the entry list offset"},
      {"ListLength 0", changed([](RawPackage& p) { p.list_length = 0; }), true, {},
       "<installer>: Entry list length 0 is not positive"},
      {"negative ListLength", changed([](RawPackage& p) { p.list_length = -7; }), true, {},
       "<installer>: Entry list length -7 is not positive"},
      {"list text reaching into the trailer",
       changed([](RawPackage& p) {
         p.list_length = static_cast<std::int32_t>(p.list.size() + kA.stream.size() + kB.stream.size() + 1);
       }),
       true, {}, "<installer>: Stream read error"},
      {"list text reaching past the end of the file",
       changed([](RawPackage& p) { p.list_length = 0x7FFFFFFF; }), true, {}, "<installer>: Stream read error"},
      {"line without '|' after a whole entry", file(WithSecond("sub\\b.bin " + kB.size, kB.stream)), true,
       first, "<installer>: Entry 2 has no valid size (\"\")"},
      {"two line ends at the end", file(Package(kLine1 + "\r\n", {kA.stream})), true, first,
       "<installer>: Entry 2 has no valid size (\"\")"},
      {"size 0", file(WithSecond("b|0", kB.stream)), true, first, "<installer>: Entry 2 has no valid size (\"0\")"},
      {"negative size", file(WithSecond("b|-5", kB.stream)), true, first, "<installer>: Entry 2 has no valid size (\"-5\")"},
      {"size text with a trailing blank", file(WithSecond("b|" + kB.size + " ", kB.stream)), true, first,
       "<installer>: Entry 2 has no valid size (\"" + kB.size + " \")"},
      {"two '|' in a line", file(WithSecond("b|" + kB.size + "|1", kB.stream)), true, first,
       "<installer>: Entry 2 has no valid size (\"" + kB.size + "|1\")"},
      {"entry reaching into the trailer", file(WithSecond("b|" + std::to_string(kB.stream.size() + 1), kB.stream)),
       true, first, "<installer>: Stream read error"},
      {"entry reaching past the end of the file", file(WithSecond("b|99999999", kB.stream)), true, first,
       "<installer>: Stream read error"},
      {"damaged zlib stream", file(WithSecond("b|" + kB.size, damaged)), true, first,
       "<installer>: entry 2 \"b\": Error (invalid block type)"},
      {"zlib stream cut short", file(WithSecond("b|" + std::to_string(cut.size()), cut)), true, first,
       "<installer>: entry 2 \"b\": entry ends before its compressed stream ends"},
      {"bytes after the zlib stream", file(WithSecond("b|" + std::to_string(longer.size()), longer)), true,
       first, "<installer>: entry 2 \"b\": bytes after the end of the compressed stream"},
  };
}

TEST(ExtractPackage, WritesWholeEntriesInListOrderUntilTheFirstBrokenRule) {
  const std::map<std::string, const Bytes*> contents = {
      {kA.name, &kA.content}, {kB.name, &kB.content}, {"c", &kB.content}, {"d", &kB.content}};
  for (const InstallerRow& row : InstallerRows()) {
    const Extracted extracted = Extract(row.make());
    EXPECT_EQ(row.package, extracted.package) << row.label;
    EXPECT_EQ(row.failure, extracted.failure) << row.label;
    std::vector<std::string> names;
    for (const auto& [name, content] : extracted.files) {
      names.push_back(name);
      if (const auto known = contents.find(name); known != contents.end()) {
        EXPECT_EQ(*known->second, content) << row.label << ": " << name;
      }
    }
    std::vector<std::string> expected = row.entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names) << row.label;
  }
}

// COM and LPT with a superscript digit are devices on Windows, whether or not the system's
// path resolution shows it (Wine's does not): the installer refuses them by their names
// and writes nothing of them. The bytes are the superscript digits of the system's code
// page (1252 and most single-byte ones).
TEST(ExtractPackage, RefusesPortsWithASuperscriptDigit) {
  if (FromAnsiCodePage("\xB9\xB2\xB3") != u"\u00B9\u00B2\u00B3")
    GTEST_SKIP() << "the system's code page has no superscript digits at B9, B2 and B3";
  const struct {
    const char* label;
    RawPackage package;
    std::vector<std::string> entries;
    std::string failure;
  } rows[] = {
      {"an entry LPT and superscript one", WithSecond("LPT\xB9|" + kB.size, kB.stream), {"a.txt"},
       "Entry name \"LPT\xC2\xB9\" leaves the add-on folder"},
      {"an entry com and superscript two with an extension below a folder",
       WithSecond("sub\\com\xB2.txt|" + kB.size, kB.stream), {"a.txt"},
       "Entry name \"sub\\com\xC2\xB2.txt\" leaves the add-on folder"},
      {"a Folder COM and superscript three", SamplePackageWith([](RawPackage& p) { p.trailer.Folder = "COM\xB3"; }),
       {}, "Folder \"COM\xC2\xB3\" leaves the add-on folder"},
  };
  for (const auto& row : rows) {
    const Extracted extracted = Extract(row.package.File());
    EXPECT_EQ(row.failure, extracted.failure) << row.label;
    std::vector<std::string> names;
    for (const auto& [name, content] : extracted.files) names.push_back(name);
    EXPECT_EQ(row.entries, names) << row.label;
  }
}

// The folder's files, relative names to contents.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = test::ReadFileText(entry.path());
  return files;
}

// The names in `folder` that `before` does not hold (names only: a file being staged is
// open exclusively).
std::vector<std::string> NamesAddedTo(const fs::path& folder, const std::map<std::string, std::string>& before) {
  std::vector<std::string> added;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!before.contains(name)) added.push_back(name);
  }
  return added;
}

void Write(StagedFile& file, const std::string& text) { file.Write(test::ToBytes(text)); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file opened for reading by "another program", with `sharing`, as the host holds the
// files of an add-on it has loaded; closed when this goes.
class HeldOpen {
 public:
  HeldOpen(const fs::path& path, DWORD sharing)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldOpen() { CloseHandle(handle_); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  HANDLE handle_;
};

// A new file is written under its own name and an existing one beside it; either way the
// target holds the new content only after Commit, and nothing is left without it.
TEST(StagedFile, TargetChangesOnlyOnCommit) {
  for (const bool existing : {false, true}) {
    for (const bool commit : {false, true}) {
      const test::TempFolder folder("staged_file_tests");
      const fs::path target = folder.path() / "readme.txt";
      std::map<std::string, std::string> before;
      // Files named as temporary files that are not the run's own: they stay as they are.
      before["~addon-install.0.part"] = "a user's";
      if (existing) before["readme.txt"] = "old";
      for (const auto& [name, content] : before) test::WriteFileText(folder.path() / name, content);
      const std::string label = std::string(existing ? "existing" : "new") + (commit ? ", committed" : ", dropped");
      {
        StagedFile file(target.u16string());
        // A new target is made under its own name; an existing one gets a file beside it.
        const std::vector<std::string> added = NamesAddedTo(folder.path(), before);
        ASSERT_EQ(added.size(), 1u) << label;
        EXPECT_EQ(added[0] == "readme.txt", !existing) << label << ": " << added[0];
        Write(file, "new ");
        Write(file, "content");
        if (existing) {
          EXPECT_EQ(test::ReadFileText(target), "old") << label << ": replaced before Commit";
        }
        if (commit) {
          EXPECT_EQ(file.Commit(), 11) << label;
        }
      }
      std::map<std::string, std::string> after = before;
      if (commit) after["readme.txt"] = "new content";
      EXPECT_EQ(FilesIn(folder.path()), after) << label;
    }
  }
}

TEST(StagedFile, TargetInAMissingFolderNamesTheTarget) {
  const test::TempFolder folder("staged_file_tests");
  const fs::path target = folder.path() / "missing" / "readme.txt";
  try {
    StagedFile file(target.u16string());
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const std::runtime_error& e) {
    const std::u8string path = target.u8string();
    EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + std::string(path.begin(), path.end())),
              std::string::npos)
        << e.what();
  }
}

// The commit of a file that replaces another, in the installer's order (written in full,
// then committed), where the other file cannot be replaced: a program holds it open, with
// any sharing. The commit fails naming the target, the target keeps its content, and the
// new content leaves nothing behind, not even after the handle's owner is gone.
TEST(StagedFile, CommitOverAFileInUseLeavesNothing) {
  for (const DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    const test::TempFolder folder("staged_file_tests");
    const fs::path target = folder.path() / "a.txt";
    test::WriteFileText(target, "old");
    const HeldOpen holder(target, sharing);
    const std::string label = "sharing " + std::to_string(sharing);
    {
      StagedFile file(target.u16string());
      Write(file, "new content");
      try {
        file.Commit();
        ADD_FAILURE() << label << ": replaced a file held open";
      } catch (const win32::SystemError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot replace file \"" + Utf8(target) +
                                                  "\": it is in use by another program. ", 0),
                  0u)
            << label << ": " << e.what();
      }
    }
    EXPECT_EQ(FilesIn(folder.path()), (std::map<std::string, std::string>{{"a.txt", "old"}})) << label;
  }
}

// A folder where an entry's file goes can be neither created nor replaced: the entry fails
// before anything is written for it.
TEST(StagedFile, AFolderInTheTargetsPlaceIsRefusedAtOnce) {
  const test::TempFolder folder("staged_file_tests");
  fs::create_directories(folder.path() / "x" / "y");
  for (const char* name : {"x", "x\\y\\.", "x\\"}) {
    const std::u16string target = folder.path().u16string() + u"\\" + fs::path(name).u16string();
    try {
      StagedFile file(target);
      ADD_FAILURE() << name << ": a file where a folder is";
    } catch (const win32::SystemError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u) << name << ": " << e.what();
    }
    EXPECT_EQ(FilesIn(folder.path()), (std::map<std::string, std::string>{})) << name;
  }
}

TEST(CreateFolderPath, MakesEveryMissingLevel) {
  const test::TempFolder folder("folder_path_tests");
  const fs::path deep = folder.path() / "a" / "b" / "c";
  EXPECT_TRUE(CreateFolderPath(deep.u16string()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(CreateFolderPath(deep.u16string() + u"\\")) << "an existing folder, with a trailing separator";
  // Longer than CreateDirectory's ordinary limit (MAX_PATH less room for a file name).
  const fs::path long_path = folder.path() / std::string(120, 'l') / std::string(120, 'm');
  EXPECT_TRUE(CreateFolderPath(long_path.u16string()));
  EXPECT_TRUE(fs::is_directory(long_path));
  // A file in the way of a level: that level and those below it are not made.
  test::WriteFileText(folder.path() / "file", "x");
  EXPECT_FALSE(CreateFolderPath((folder.path() / "file" / "below").u16string()));
  EXPECT_FALSE(fs::exists(folder.path() / "file" / "below"));
}

// Windows' own path rules (GetFullPathNameW): what a name that passes the textual rule may
// still resolve to.
TEST(Containment, WindowsOwnPathRules) {
  const test::TempFolder folder("containment_tests");
  const std::u16string root = (folder.path() / "addons").u16string();
  Containment inside(root, win32::FullPathName);
  const struct {
    const char* label;
    std::u16string below_root;
    Containment::Last last;
    const char* refused_for;  // nullptr when it lands inside
  } rows[] = {
      {"plain file", u"free\\readme.txt", Containment::Last::File, nullptr},
      {"a file's trailing dot is dropped", u"free\\x.", Containment::Last::File, nullptr},
      {"an inner level's trailing dot is dropped", u"free\\sub.\\x", Containment::Last::File, nullptr},
      {"device name", u"free\\CON", Containment::Last::File, "resolves to \"\\\\.\\CON\""},
      {"device name with an extension", u"free\\nul.txt", Containment::Last::File, "resolves to \"\\\\.\\nul\""},
      {"an inner level with a trailing blank", u"free\\sub \\x", Containment::Last::File, "is made as"},
      {"three dots", u"free\\...\\x", Containment::Last::File, "is made as"},
      {"two-dot levels", u"free\\..\\..\\x", Containment::Last::File, "outside the add-on folder"},
      {"over MAX_PATH", u"free\\" + std::u16string(300, u'x'), Containment::Last::File, "within MAX_PATH"},
  };
  for (const auto& row : rows) {
    try {
      inside.Check(root, root + u"\\" + row.below_root, row.last);
      EXPECT_EQ(row.refused_for, nullptr) << row.label << ": not refused";
    } catch (const std::runtime_error& e) {
      ASSERT_NE(row.refused_for, nullptr) << row.label << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(row.refused_for), std::string::npos) << row.label << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace addon
