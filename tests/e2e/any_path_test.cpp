// Paths end to end: the installer started from a folder or under a name its ANSI code
// page cannot express, a documents folder beyond that code page, "Personal" values that
// are no full path, double-byte names under code page 932, Windows' MAX_PATH limit, and
// what a killed run leaves. Each row checks the box, the exit code, the tree
// inside the add-on folder and that nothing changed outside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "hostile_package.h"
#include "outcome.h"
#include "row_batch.h"
#include "row_name.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Wine takes the ANSI code page from the locale: C.UTF-8 gives 1252, ja_JP.UTF-8 932. The
// names it makes appear on the Linux side in UTF-8 either way.
constexpr const char* kWestern = "C.UTF-8";
constexpr const char* kJapanese = "ja_JP.UTF-8";

// `files` below `folder` as Scenario::Tree names them, with their folders.
Tree TreeOf(const std::string& folder, const Files& files) {
  Tree tree;
  if (!folder.empty()) tree[folder + "/"] = "";
  for (const auto& [name, content] : files) {
    std::string relative = (folder.empty() ? "" : folder + "/") + name;
    for (char& c : relative)
      if (c == '\\') c = '/';
    for (const auto& level : FoldersOf(relative)) tree[level] = "";
    tree[relative] = ToText(content);
  }
  return tree;
}

// OutsideTheRoot, less the add-on root's own parents below the documents folder, which
// the run makes.
Tree OutsideBesidesTheRootChain(const Scenario& s) {
  Tree out = OutsideTheRoot(s);
  for (fs::path p = s.AddonRoot().parent_path(); p != s.docs; p = p.parent_path())
    out.erase(fs::relative(p, s.dir).generic_string() + "/");
  return out;
}

// --- The installer's own path and the documents folder beyond the ANSI code page ---

struct UnicodeRow {
  const char* name;
  const char* exe;   // below the scenario's bin folder, UTF-8
  const char* docs;  // below the scenario folder, UTF-8
};

const UnicodeRow kUnicodeRows[] = {
    {"CyrillicFolder", "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0/Addons_install.exe",
     "docs"},                                                                        // Установка/
    {"ChineseNameWithEmoji", "\xE5\xAE\x89\xE8\xA3\x85\xF0\x9F\x8E\xAC.exe", "docs"},  // 安装🎬.exe
    {"DocumentsBeyondTheCodePage", "Addons_install.exe",
     "docs/\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B \xF0\x9F\x98\x80"},  // Документы 😀
};

class UnicodePath : public ::testing::TestWithParam<RowBatch> {};

// On a Western system (code page 1252) none of these names has an ANSI form.
void Installs(const UnicodeRow& row, Scenario& shared, SharedScenario& batch) {
  Scenario s = shared;  // the row's own paths; the batch's next row starts from the shared ones
  s.exe = s.dir / "bin" / row.exe;
  s.docs = s.dir / row.docs;
  fs::create_directories(s.exe.parent_path());
  fs::create_directories(s.docs);
  s.WritePackage(SampleFiles(), SampleTrailer("free"));
  batch.Seed(s.DefaultRegistry());
  if (row.docs != std::string("docs")) {
    AddRegistryString(std::string("HKEY_CURRENT_USER\\") + kShellFoldersKey, "Personal", WindowsPath(s.docs));
    batch.RegistryChanged();
  }
  const Tree before = OutsideTheRoot(s);

  const RunResult r = s.Run(kWestern);

  EXPECT_EQ(r.exit_code, 0) << row.name;
  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << row.name << ": " << Describe(r);
  EXPECT_TRUE(NoFailureText(r)) << row.name;
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), TreeOf("free", SampleFiles())) << row.name;
  EXPECT_EQ(OutsideBesidesTheRootChain(s), before) << row.name;
}

TEST_P(UnicodePath, Installs) { RunBatch("unicode", kUnicodeRows, GetParam(), Installs); }

INSTANTIATE_TEST_SUITE_P(Batches, UnicodePath, ::testing::ValuesIn(Batches(std::size(kUnicodeRows))), BatchName());

// --- "Personal" values that are no full path ---

struct PersonalRow {
  const char* name;
  std::string (*value)();  // the "Personal" line
  const char* below_cwd;   // where a run that took the value as a folder would have written
};

void PrintTo(const PersonalRow& row, std::ostream* os) { *os << row.name; }

const PersonalRow kPersonalRows[] = {
    {"ExpandStringTakenAsStored", [] { return RegExpandString("Personal", "%USERPROFILE%\\Documents"); },
     "%USERPROFILE%"},
    {"RelativeFolder", [] { return RegString("Personal", "Documents"); }, "Documents"},
};

class PersonalNotFull : public ::testing::TestWithParam<PersonalRow> {};

// Such a value would put the add-on below the current folder; the shell's Documents
// folder is taken instead, as for an absent value.
TEST_P(PersonalNotFull, InstallsIntoTheShellsDocuments) {
  const PersonalRow& row = GetParam();
  const std::string folder = std::string("personal-") + row.name + "-e2e";
  Scenario s(std::string("personal_") + row.name);
  s.WritePackage(SampleFiles(), SampleTrailer(folder));
  RegistrySeed reg = s.DefaultRegistry();
  reg.personal = row.value();
  s.Seed(reg);
  if (const fs::path stale = InShellDocuments(folder); !stale.empty()) fs::remove_all(stale);
  const Tree before = OutsideTheRoot(s);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0) << row.name;
  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << row.name << ": " << Describe(r);
  EXPECT_TRUE(NoFailureText(r)) << row.name;
  const fs::path installed = InShellDocuments(folder);
  ASSERT_FALSE(installed.empty()) << row.name << ": not in the shell's Documents";
  EXPECT_EQ(Scenario::Tree(installed), TreeOf("", SampleFiles())) << row.name;
  fs::remove_all(installed);
  EXPECT_FALSE(fs::exists(s.cwd / row.below_cwd)) << row.name;
  EXPECT_EQ(OutsideTheRoot(s), before) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, PersonalNotFull, ::testing::ValuesIn(kPersonalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Code page 932: a character's second byte may be that of '\' ---

struct DoubleByteRow {
  const char* name;
  Files entries;          // names in code page 932
  Tree expected;          // below the add-on root, in UTF-8
  const char* refused_for;  // "" when the run installs
};

// In 932: ソフト 83 5C 83 74 83 67, 表 95 5C, 能 94 5C. The folder is ソフト too.
const std::string kSoftware932 = "\x83\x5C\x83\x74\x83\x67";
const std::string kSoftware = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // ソフト in UTF-8
const std::string kTable = "\xE8\xA1\xA8", kAbility = "\xE8\x83\xBD";  // 表, 能

const DoubleByteRow kDoubleByteRows[] = {
    {"SecondByteIsBackslash",
     {{kSoftware932 + "\\readme.txt", ToBytes("readme\r\n")},
      {"\x95\x5C.txt", ToBytes("table\r\n")},
      {"\x95\x5C\\\x94\x5C.txt", ToBytes("ability\r\n")}},
     {{kSoftware + "/", ""},
      {kSoftware + "/" + kSoftware + "/", ""},
      {kSoftware + "/" + kSoftware + "/readme.txt", "readme\r\n"},
      {kSoftware + "/" + kTable + ".txt", "table\r\n"},
      {kSoftware + "/" + kTable + "/", ""},
      {kSoftware + "/" + kTable + "/" + kAbility + ".txt", "ability\r\n"}},
     ""},
    // 0x83 leads a double-byte character and '.' cannot follow it: no text of 932.
    {"LeadByteAlone",
     {{"\x95\x5C.txt", ToBytes("table\r\n")}, {"\x83.txt", ToBytes("lost\r\n")}},
     {{kSoftware + "/", ""}, {kSoftware + "/" + kTable + ".txt", "table\r\n"}},
     "Entry name \"\\x83.txt\" is no text of the system's code page"},
};

class DoubleByteNames : public ::testing::TestWithParam<RowBatch> {};

void SplitWhereWindowsSplits(const DoubleByteRow& row, Scenario& s, SharedScenario& batch) {
  RawPackage p = RawInstallerPackage(kSoftware932);
  for (const auto& [name, content] : row.entries) p.Add(name, ZlibCompress(content));
  s.WriteInstaller(p.Tail());
  batch.Seed(s.DefaultRegistry());
  const Tree before = OutsideTheRoot(s);

  const RunResult r = s.Run(kJapanese);

  EXPECT_EQ(r.exit_code, 0) << row.name;
  EXPECT_EQ(OutcomeOf(r), *row.refused_for ? Outcome::Failed : Outcome::Installed) << row.name << ": " << Describe(r);
  EXPECT_TRUE(FailedForOrNot(r, row.refused_for)) << row.name;
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), row.expected) << row.name;
  EXPECT_EQ(OutsideTheRoot(s), before) << row.name;
  EXPECT_EQ(TemporaryFilesUnder(s.dir), std::vector<std::string>()) << row.name;
}

TEST_P(DoubleByteNames, SplitWhereWindowsSplits) {
  RunBatch("cp932", kDoubleByteRows, GetParam(), SplitWhereWindowsSplits);
}

INSTANTIATE_TEST_SUITE_P(Batches, DoubleByteNames, ::testing::ValuesIn(Batches(std::size(kDoubleByteRows))),
                         BatchName());

// --- MAX_PATH ---

// An entry name of folder levels and the file "x" whose full path, after `prefix`, has
// exactly `length` characters; `letter` fills the levels, so two names share no folder.
std::string NameReaching(std::size_t prefix, std::size_t length, char letter) {
  std::size_t left = length - prefix - 2;  // less "\x"
  std::string name;
  for (; left > 101; left -= 101) name += std::string(100, letter) + "\\";
  return name + std::string(left, letter) + "\\x";
}

// Windows' ordinary calls, and the host, take paths of at most 259 characters. A short
// file at the end of a deep folder chain whose path has 259 installs (its temporary file
// beside it has a longer path); one with 260 is refused before any of its folders is made.
TEST(MaxPath, TargetThatFitsInstallsOneLongerIsRefusedWithNothingMade) {
  Scenario s("max_path");
  const std::string target = WindowsPath(s.AddonRoot() / "deep") + "\\";
  const std::size_t prefix = target.size();
  const std::string fits = NameReaching(prefix, 259, 'f');
  const std::string too_long = NameReaching(prefix, 260, 'g');
  RawPackage p = RawInstallerPackage("deep");
  p.Add(fits, ZlibCompress(ToBytes("fits\r\n")));
  p.Add(too_long, ZlibCompress(ToBytes("too long\r\n")));
  s.WriteInstaller(p.Tail());
  s.Seed(s.DefaultRegistry());
  const Tree before = OutsideTheRoot(s);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(OutcomeOf(r), Outcome::Failed) << Describe(r);
  // Wine cuts the text short within the path.
  EXPECT_TRUE(FailedFor(r, "Cannot get the full path of \"" + target + too_long + "..."));
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), TreeOf("deep", {{fits, ToBytes("fits\r\n")}}));
  EXPECT_EQ(OutsideTheRoot(s), before);
  EXPECT_EQ(TemporaryFilesUnder(s.dir), std::vector<std::string>());
}

// --- A killed run's temporary file ---

// Whether `pid` still runs: it is not our child (the shell that started it has gone), so
// once killed it may stay a zombie until whoever adopted it reaps it.
bool Runs(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

// Waits until `pid` has ended (at most 30 s times the time scale).
void AwaitEnd(int pid) {
  for (int i = 0; i < 30000 * TimeScale() && Runs(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A run killed while it writes an entry leaves nothing of it: the file it writes (under the
// target's own name, or under a temporary name beside a target that exists) is marked for
// deletion through its handle, and the system removes it with the process. An existing
// target keeps its content, and no file another run or the user made is touched.
struct KilledRow {
  const char* name;
  const char* existing;  // the target's content before the run; nullptr for no target
};

const KilledRow kKilledRows[] = {
    {"NewFile", nullptr},
    {"ReplacingAFile", "the earlier version\r\n"},
};

void PrintTo(const KilledRow& row, std::ostream* os) { *os << row.name; }

class KilledRun : public ::testing::TestWithParam<KilledRow> {};

TEST_P(KilledRun, LeavesNothingOfTheEntry) {
  const KilledRow& row = GetParam();
  Scenario s(std::string("killed_run_") + row.name);
  RawPackage big = RawInstallerPackage("free");
  big.Add("media\\big.bin", addon::test::ZlibCompressedZeros(std::uint64_t{512} << 20));
  s.WriteInstaller(big.Tail());
  s.Seed(s.DefaultRegistry());
  const fs::path media = s.AddonRoot() / "free" / "media";
  // Not the run's own: files of the temporary names' form, which a user or an add-on made.
  Tree before = {{"free/", ""}, {"free/media/", ""},
                 {"free/media/~addon-install.0.part", "a user's"},
                 {"free/media/~addon-install.1.part", "an add-on's"}};
  if (row.existing != nullptr) before["free/media/big.bin"] = row.existing;
  for (const auto& [name, content] : before)
    if (name.back() != '/') addon::test::WriteFileText(s.AddonRoot() / name, content);

  // The entry's own file: the one in the media folder that was not there before.
  const auto entry_file_written = [&] {
    std::error_code e;
    for (const auto& file : fs::directory_iterator(media, e))
      if (!before.contains("free/media/" + file.path().filename().string()) && file.file_size(e) > 0) return true;
    return false;
  };
  const int pid = StartUnderWine(s.exe, s.cwd);
  while (!entry_file_written() && Runs(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Runs(pid)) << "the run ended before it could be killed";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  AwaitEnd(pid);

  // The system closes a killed process's handles, and so removes its file, once it has
  // noticed the end: a moment after the process is gone.
  const auto names = [&] {
    Tree names;
    for (const auto& e : fs::recursive_directory_iterator(s.AddonRoot())) {
      const std::string name = fs::relative(e.path(), s.AddonRoot()).generic_string();
      std::error_code gone;
      const std::uintmax_t size = e.is_directory() ? 0 : e.file_size(gone);
      if (gone) continue;  // removed between the listing and this look: the removal awaited here
      if (e.is_directory()) names[name + "/"] = "";
      else names[name] = size < 1024 ? addon::test::ReadFileText(e.path()) : "(large)";
    }
    return names;
  };
  for (int i = 0; i < 100 * TimeScale() && names() != before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(names(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, KilledRun, ::testing::ValuesIn(kKilledRows), RowName());

}  // namespace
}  // namespace e2e
