// The install report end to end: the real installer, the test double of the host's
// LogFile.dll in the host's install folder, and what the library received.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <regex>

#include "outcome.h"
#include "row_batch.h"
#include "scenario.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> RecordLines(const fs::path& folder) {
  return addon::test::FileLines(folder / "LogFile.calls");
}

struct ReportRow {
  const char* name;
  const char* variant;   // the double's build: "LogFile", "LogFile_no1", ...; "" for no file
  const char* settings;  // LogFile.settings
  std::string box;
  // The double's record, with "<log>" for the log file path and "<locale>" for the locale
  // line's text; empty when the library must not be loaded at all.
  std::vector<std::string> record;
  std::vector<std::string> lookups;  // GetProcAddress names, in order
  std::string reason = "";           // what a failed install wrote for a debugger
  std::string note = "";             // why nothing was reported, with Scenario::Named's "<host>"
};

const std::string kSuccess = BoxOf(Outcome::Installed).text;
const std::string kFailed = BoxOf(Outcome::Failed).text;

// A fault in the host's library as the install's failure text. Under qemu-user Wine reports
// an access violation (0xC0000005) as an illegal instruction (0xC000001D).
const std::string kAccessViolation = "Structured exception 0xC0000005";
const std::string kAccessViolationUnderQemu = "Structured exception 0xC000001D";

// FailedForOrNot, with either text of an access violation.
::testing::AssertionResult FailedForRowReason(const RunResult& r, const std::string& reason) {
  if (reason == kAccessViolation && FailedFor(r, kAccessViolationUnderQemu)) return ::testing::AssertionSuccess();
  return FailedForOrNot(r, reason);
}

const ReportRow kReportRows[] = {
    {"EveryExportInOrder", "LogFile", "nine=text:Catalogue A", kSuccess,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "3|Catalogue A|0",
      "3|Locale:<locale>|0", "4|1|1", "2|0", "detach"},
     {"1", "3", "9", "4", "2"}},
    {"LookupNullGivesDirect", "LogFile", "nine=null", kSuccess,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "3|Direct|0",
      "3|Locale:<locale>|0", "4|1|1", "2|0", "detach"},
     {"1", "3", "9", "4", "2"}},
    {"NoExportOne", "LogFile_no1", "", kSuccess, {"attach", "detach"}, {"1"}, "",
     "the host's library \"<host>\\LogFile.dll\" has no export \"1\""},
    {"NoExportThree", "LogFile_no3", "", kSuccess,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "4|1|1", "2|0", "detach"},
     {"1", "3", "4", "2"}},
    {"FaultInFourIsDropped", "LogFile", "nine=empty\nfault=4:access", kSuccess,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "3|Direct|0",
      "3|Locale:<locale>|0", "4|1|1", "2|0", "detach"},
     {"1", "3", "9", "4", "2"}},
    {"FaultInOneFailsTheInstall", "LogFile", "fault=1:access", kFailed,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "detach"}, {"1"}, kAccessViolation},
    {"RaisedFaultInTwoFailsTheInstall", "LogFile", "fault=2:raise:E0001234", kFailed,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "3|Host catalogue|0",
      "3|Locale:<locale>|0", "4|1|1", "2|0", "detach"},
     {"1", "3", "9", "4", "2"}, "Structured exception 0xE0001234"},
    // The text "9" returns is read inside the guarded call: a bad address, a text running
    // into unmapped memory, or one with no zero in 64 KiB fails the install like a fault in "9".
    {"LookupBadPointerFailsTheInstall", "LogFile", "nine=bad-pointer", kFailed,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "detach"}, {"1", "3", "9"},
     kAccessViolation},
    {"LookupIntoUnmappedMemoryFailsTheInstall", "LogFile", "nine=unterminated:3000", kFailed,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "detach"}, {"1", "3", "9"},
     kAccessViolation},
    {"LookupWithoutZeroIn64KiBFailsTheInstall", "LogFile", "nine=unterminated:65536", kFailed,
     {"attach", "1|<log>|Referer|Clip saver plugin 1.2", "9|clip saver", "detach"}, {"1", "3", "9"},
     "The text export \"9\" returned has no terminating zero in its first 65536 bytes"},
    {"NoLibraryFile", "", "", kSuccess, {}, {}, "", "there is no host library \"<host>\\LogFile.dll\""},
};

class InstallReport : public ::testing::TestWithParam<RowBatch> {};

void HandsTheLibraryTheInstall(const ReportRow& row, Scenario& s, SharedScenario& batch) {
  s.WritePackage();
  if (*row.variant)
    fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / (std::string(row.variant) + ".dll"),
                  s.host / "LogFile.dll");
  addon::test::WriteFileText(s.host / "LogFile.settings", row.settings);
  batch.Seed(s.DefaultRegistry());

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, row.box);
  EXPECT_TRUE(FailedForRowReason(r, row.reason));
  EXPECT_TRUE(ReportNoteIs(r, s.Named(row.note)));
  // The files are in place whatever the report did.
  EXPECT_TRUE(fs::exists(s.AddonRoot() / "free" / "readme.txt"));
  EXPECT_EQ(r.proc_lookups, row.lookups) << r.trace;

  const auto record = RecordLines(s.host);
  if (row.record.empty()) {
    EXPECT_TRUE(r.library_loads.empty()) << r.trace;
    EXPECT_TRUE(record.empty());
    return;
  }
  ASSERT_EQ(r.library_loads.size(), 1u) << r.trace;
  EXPECT_EQ(r.library_loads[0], WindowsPath(s.host) + "\\LogFile.dll");
  // Released by the installer, not only by the process's end.
  EXPECT_EQ(std::count(r.dll_search.begin(), r.dll_search.end(), "FreeLibrary"), 1)
      << ::testing::PrintToString(r.dll_search);
  ASSERT_EQ(record.size(), row.record.size()) << ::testing::PrintToString(record);
  for (std::size_t i = 0; i < record.size(); ++i) {
    std::string pattern = std::regex_replace(row.record[i], std::regex(R"([|().\\])"), "\\$&");
    pattern = std::regex_replace(pattern, std::regex("<log>"), R"([A-Za-z]:\\.*\\log\.txt)");
    pattern = std::regex_replace(pattern, std::regex("<locale>"), R"([^()|]+\([^()|]+\))");
    EXPECT_TRUE(std::regex_match(record[i], std::regex(pattern)))
        << "line " << i << ": " << record[i] << " vs " << row.record[i];
  }
}

// The rows share one registry seeding, a batch at a time.
TEST_P(InstallReport, HandsTheLibraryTheInstall) {
  RunBatch("report", kReportRows, GetParam(), HandsTheLibraryTheInstall);
}

INSTANTIATE_TEST_SUITE_P(Batches, InstallReport, ::testing::ValuesIn(Batches(std::size(kReportRows))), BatchName());

// An install location stored without its trailing "\" still finds the library inside
// the folder, never a file named after the folder beside it.
TEST(InstallReportPath, LocationWithoutTrailingSeparator) {
  Scenario s("report_location_without_separator");
  s.WritePackage();
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  // A library glued to the folder's name, beside it: must never be loaded.
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.dir / "hostLogFile.dll");
  RegistrySeed reg = s.DefaultRegistry();
  reg.machine = RegString("InstallLocation", WindowsPath(s.host));
  s.Seed(reg);

  const RunResult r = s.Run();

  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, kSuccess);
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_EQ(r.library_loads, std::vector<std::string>{WindowsPath(s.host) + "\\LogFile.dll"});
  EXPECT_EQ(RecordLines(s.host).size(), 8u);
  EXPECT_TRUE(RecordLines(s.dir).empty());
}

// An install location that is no full path of a folder names no library: a relative one
// would be looked for along the library search path, a verbatim or device path skips
// Windows' path rules, and a last level ending in a blank is another folder inside a path
// than at its end. A double lies where the location leads from the current folder, or in the
// host's folder; it must stay unloaded, and the run says why it reported nothing.
struct PartialLocationRow {
  const char* name;
  const char* location;  // with Scenario::Named's "<host>"
};

const PartialLocationRow kPartialLocationRows[] = {
    {"Relative", "Orvalin\\"},
    {"DriveRelative", "Z:Orvalin\\"},
    {"EndsInABlank", "<host> "},
    {"Verbatim", "\\\\?\\<host>\\"},
    {"Device", "\\\\.\\<host>\\"},
    {"NamesAFile", "<host>\\LogFile.dll"},
    {"UnreachableShare", "\\\\nohost.invalid\\share\\"},
};

class InstallLocationNotFull : public ::testing::TestWithParam<RowBatch> {};

void LoadsNoLibraryAndSaysWhy(const PartialLocationRow& row, Scenario& s, SharedScenario& batch) {
  s.WritePackage();
  const fs::path planted = s.cwd / "Orvalin";
  fs::create_directories(planted);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", planted / "LogFile.dll");
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  const std::string location = s.Named(row.location);
  RegistrySeed reg = s.DefaultRegistry();
  reg.machine = RegString("InstallLocation", location);
  batch.Seed(reg);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r);
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_TRUE(ReportNoteIs(r, "the install location \"" + location + "\" is no full path of a folder"));
  EXPECT_TRUE(fs::exists(s.AddonRoot() / "free" / "readme.txt"));
  EXPECT_TRUE(r.library_loads.empty()) << r.trace;
  EXPECT_TRUE(RecordLines(planted).empty());
  EXPECT_TRUE(RecordLines(s.host).empty());
}

// Each row seeds a registry of its own; batches spare the test program's starts.
TEST_P(InstallLocationNotFull, LoadsNoLibraryAndSaysWhy) {
  RunBatch("report_location", kPartialLocationRows, GetParam(), LoadsNoLibraryAndSaysWhy);
}

INSTANTIATE_TEST_SUITE_P(Batches, InstallLocationNotFull, ::testing::ValuesIn(Batches(std::size(kPartialLocationRows))),
                         BatchName());

// Nothing is loaded when the trailer gives no version.
TEST(InstallReportPath, EmptyVersionLoadsNothing) {
  Scenario s("report_empty_version");
  auto trailer = SampleTrailer();
  trailer.Version = "";
  s.WritePackage(SampleFiles(), trailer);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  s.Seed(s.DefaultRegistry());

  const RunResult r = s.Run();

  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, kSuccess);
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_TRUE(r.library_loads.empty());
  EXPECT_TRUE(RecordLines(s.host).empty());
}

// The temporary folder of every process Wine starts, from the user's environment in the
// registry (TMP before TEMP), set for the life of this object and put back afterwards.
class UserTemporaryFolder {
 public:
  explicit UserTemporaryFolder(const fs::path& folder) {
    for (const char* name : {"TMP", "TEMP"}) {
      saved_.push_back({name, QueryRegistryString(kEnvironment, name)});
      AddRegistryString(kEnvironment, name, WindowsPath(folder));
    }
  }
  ~UserTemporaryFolder() {
    for (const auto& [name, value] : saved_)
      if (value) AddRegistryString(kEnvironment, name, value->utf8, value->type);
  }
  UserTemporaryFolder(const UserTemporaryFolder&) = delete;
  UserTemporaryFolder& operator=(const UserTemporaryFolder&) = delete;

 private:
  static constexpr const char* kEnvironment = "HKCU\\Environment";
  std::vector<std::pair<std::string, std::optional<RegistryText>>> saved_;
};

// A host installed in a folder the ANSI code page (1252 here) cannot name is found and
// reached all the same, and a temporary folder it cannot name is handed to the host by its
// short form, which the host opens through its ANSI calls.
TEST(InstallReportPath, FoldersBeyondTheCodePage) {
  Scenario s("report_folders_beyond_the_code_page");
  s.WritePackage();
  const fs::path host = s.dir / "Программы" / "Orvalin";
  const fs::path temp = s.dir / "Временные";
  fs::create_directories(host);
  fs::create_directories(temp);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", host / "LogFile.dll");
  addon::test::WriteFileText(host / "LogFile.settings", "log=write\n");
  RegistrySeed reg = s.DefaultRegistry();
  reg.machine = "";  // the key, its value added below in UTF-8
  s.Seed(reg);
  AddRegistryString(std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey, "InstallLocation", WindowsPath(host) + "\\");
  const UserTemporaryFolder temporary(temp);

  const RunResult r = s.Run("C.UTF-8");

  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r);
  EXPECT_TRUE(NoFailureText(r));
  const auto record = RecordLines(host);
  ASSERT_GE(record.size(), 2u) << "the host's library was not reached: " << r.trace;
  const std::string log_file = record[1].substr(2, record[1].find('|', 2) - 2);
  EXPECT_TRUE(std::all_of(log_file.begin(), log_file.end(), [](char c) { return c > 0 && c < 0x7F; })) << log_file;
  EXPECT_EQ(addon::test::ReadFileText(temp / "log.txt"), "opened\n") << log_file;
}

// A host library that does not load (a library it imports is missing): the install stands,
// and the run says why it reported nothing, with the system's reason.
TEST(InstallReportPath, LibraryThatDoesNotLoadIsExplained) {
  Scenario s("report_library_does_not_load");
  s.WritePackage();
  // LogFile_dependent.dll imports LogSupport.dll, which is nowhere.
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile_dependent.dll", s.host / "LogFile.dll");
  s.Seed(s.DefaultRegistry());

  const RunResult r = s.Run();

  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r);
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_TRUE(ReportNoteIs(r, s.Named("the host's library \"<host>\\LogFile.dll\" does not load: Module not found (error 126)")));
  EXPECT_TRUE(RecordLines(s.host).empty());
}

// A temporary folder too long for the host's ANSI calls (MAX_PATH with "log.txt") is handed
// to the host by its short form, so the host never writes its log into the current folder.
// One longer than MAX_PATH itself the system may not give at all (Wine's GetTempPathW
// refuses it): then the report is skipped, and the run says why.
struct LongTemporaryRow {
  const char* name;
  std::size_t length;  // of the folder's Windows path, without its trailing '\\'
  bool short_form;     // reported through the short form; else reported so or skipped with a note
};

const LongTemporaryRow kLongTemporaryRows[] = {
    {"WithLogFileBeyondMaxPath", 255, true},
    {"ItselfBeyondMaxPath", 300, false},
};

class LongTemporaryFolder : public ::testing::TestWithParam<RowBatch> {};

void NeverARelativeLogPath(const LongTemporaryRow& row, Scenario& s, SharedScenario& batch) {
  s.WritePackage();
  fs::path temp = s.dir / "t";
  while (WindowsPath(temp).size() + 101 < row.length) temp /= std::string(100, 't');
  temp /= std::string(row.length - WindowsPath(temp).size() - 1, 'u');
  ASSERT_EQ(WindowsPath(temp).size(), row.length);
  fs::create_directories(temp);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  addon::test::WriteFileText(s.host / "LogFile.settings", "log=write\n");
  batch.Seed(s.DefaultRegistry());
  // Put back at the row's end, before the next row.
  const UserTemporaryFolder temporary(temp);

  const RunResult r = s.Run();

  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r);
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_TRUE(Scenario::Tree(s.cwd).empty()) << "written into the current folder";
  const auto record = RecordLines(s.host);
  if (!row.short_form && record.empty()) {
    EXPECT_TRUE(ReportNoteIs(r, "the system gives no temporary folder: File name is too long"));
    return;
  }
  EXPECT_TRUE(ReportNoteIs(r, ""));
  ASSERT_GE(record.size(), 2u) << "the host's library was not reached: " << r.trace;
  const std::string log_file = record[1].substr(2, record[1].find('|', 2) - 2);
  EXPECT_LT(log_file.size(), 260u) << log_file;
  EXPECT_TRUE(log_file.starts_with("Z:\\")) << log_file;
  EXPECT_EQ(addon::test::ReadFileText(temp / "log.txt"), "opened\n") << log_file;
}

TEST_P(LongTemporaryFolder, NeverARelativeLogPath) {
  RunBatch("report_temporary", kLongTemporaryRows, GetParam(), NeverARelativeLogPath);
}

INSTANTIATE_TEST_SUITE_P(Batches, LongTemporaryFolder, ::testing::ValuesIn(Batches(std::size(kLongTemporaryRows))),
                         BatchName());

}  // namespace
}  // namespace e2e
