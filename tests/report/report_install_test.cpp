// ReportInstall against the LogFile.dll test double: which exports are called, in which
// order, with which texts, and what happens when one is absent or faults. Each row runs in
// a fresh folder holding the wanted variant of the double as LogFile.dll and its settings;
// the double records every call (and its own attach/detach) in LogFile.calls beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/text.h"
#include "report/report_install.h"
#include "tests/support/files.h"
#include "win32/file.h"
#include "win32/seh_guard.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLogFilePath[] = "C:\\users\\tester\\Temp\\log.txt";
constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kRaisedCode = 0xE0DE0001;

// Wine on qemu-user (how these build machines run 32-bit Windows code) cannot tell which kind
// of fault a SIGSEGV was and reports a write through null as an illegal instruction; Windows
// and Wine on an x86 processor report an access violation.
std::optional<std::uint32_t> AsAccessViolation(std::optional<std::uint32_t> code) {
  return code == kIllegalInstruction ? kAccessViolation : code;
}

// What lies at the library path when ReportInstall runs.
enum class LibraryFile { kDouble, kNone, kFolder, kNotADll };

struct ReportCase {
  std::string label;  // also the test's name
  LibraryFile library = LibraryFile::kDouble;
  const char* variant = "LogFile.dll";  // which build of the double, copied as LogFile.dll
  std::string settings = "";            // LogFile.settings
  std::string name = "clip saver";
  std::string version = "1.2";
  std::string kind = "add";
  std::optional<std::uint32_t> fault = std::nullopt;  // the code ReportInstall must throw, if any
  std::string error = "";  // part of the other error ReportInstall must throw, if any
  std::vector<std::string> calls = {};  // LogFile.calls afterwards, line by line
  std::string missed = "";  // the start of why no report was made, "<library>" for its quoted path
};

// Names the row in gtest's messages instead of dumping its bytes.
void PrintTo(const ReportCase& row, std::ostream* out) { *out << row.label; }

// The locale line as the library must receive it, from the thread's own locale.
std::string LocaleCall() {
  const std::uint32_t locale = win32::ThreadLocale();
  return "3|Locale:" + win32::LocaleInfo(locale, win32::kLocaleAbbrevCountryName) + "(" +
         win32::LocaleInfo(locale, win32::kLocaleEnglishCountryName) + ")|0";
}

const std::string kOpen = std::string("1|") + kLogFilePath + "|Referer|Clip saver plugin 1.2";

std::vector<ReportCase> Cases() {
  const std::string locale = LocaleCall();
  const std::string partner = "nine=text:Partner page\n";
  std::vector<ReportCase> cases = {
      {.label = "AllExportsInOrder",
       .settings = partner,
       .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", locale, "4|1|1", "2|0", "detach"}},
      {.label = "DisplayNameForTheAddOnLineRawNameForTheLookup",
       .settings = partner, .name = "video element", .version = "2.0", .kind = "element",
       .calls = {"attach", std::string("1|") + kLogFilePath + "|Referer|Video ad plugin 2.0",
                 "9|video element", "3|Partner page|0", locale, "4|1|1", "2|0", "detach"}},
      {.label = "NoOneCallsNothing", .variant = "LogFile_no1.dll", .settings = partner,
       .calls = {"attach", "detach"}, .missed = "the host's library <library> has no export \"1\""},
      {.label = "NoThreeSkipsLookupAndLocale", .variant = "LogFile_no3.dll", .settings = partner,
       .calls = {"attach", kOpen, "4|1|1", "2|0", "detach"}},
      {.label = "NoNineGivesDirect", .variant = "LogFile_no9.dll", .settings = partner,
       .calls = {"attach", kOpen, "3|Direct|0", locale, "4|1|1", "2|0", "detach"}},
      {.label = "NineNullGivesDirect", .settings = "nine=null\n",
       .calls = {"attach", kOpen, "9|clip saver", "3|Direct|0", locale, "4|1|1", "2|0", "detach"}},
      {.label = "NineEmptyGivesDirect", .settings = "nine=empty\n",
       .calls = {"attach", kOpen, "9|clip saver", "3|Direct|0", locale, "4|1|1", "2|0", "detach"}},
      {.label = "NoFourStillCallsTwo", .variant = "LogFile_no4.dll", .settings = partner,
       .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", locale, "2|0", "detach"}},
      {.label = "NoTwo", .variant = "LogFile_no2.dll", .settings = partner,
       .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", locale, "4|1|1", "detach"}},
      {.label = "EmptyNameLoadsNothing", .settings = partner, .name = "", .calls = {},
       .missed = "the add-on has no name"},
      {.label = "EmptyVersionLoadsNothing", .settings = partner, .version = "", .calls = {},
       .missed = "the add-on has no version"},
      {.label = "NoLibraryFile", .library = LibraryFile::kNone, .calls = {},
       .missed = "there is no host library <library>"},
      {.label = "FolderAtLibraryPath", .library = LibraryFile::kFolder, .calls = {},
       .missed = "the host's library <library> is a folder"},
      {.label = "FileThatIsNoDll", .library = LibraryFile::kNotADll, .calls = {},
       .missed = "the host's library <library> does not load: "},
      // The text "9" returned is read inside the guarded call, and no further than 64 KiB.
      {.label = "NineBadPointerLeavesAfterRelease", .settings = "nine=bad-pointer\n", .fault = kAccessViolation,
       .calls = {"attach", kOpen, "9|clip saver", "detach"}},
      {.label = "NineIntoUnmappedMemoryLeavesAfterRelease", .settings = "nine=unterminated:3000\n",
       .fault = kAccessViolation, .calls = {"attach", kOpen, "9|clip saver", "detach"}},
      {.label = "NineWithoutZeroIn64KiBLeavesAfterRelease", .settings = "nine=unterminated:65536\n",
       .error = "no terminating zero in its first 65536 bytes", .calls = {"attach", kOpen, "9|clip saver", "detach"}},
      {.label = "NineLongestTextIsCopiedWhole", .settings = "nine=text:" + std::string(65535, 'x') + "\n",
       .calls = {"attach", kOpen, "9|clip saver", "3|" + std::string(65535, 'x') + "|0", locale, "4|1|1", "2|0",
                 "detach"}},
  };

  // A fault in each export, as an access violation and as a raised exception.
  struct Fault { const char* how; const char* setting; std::uint32_t code; };
  const Fault faults[] = {{"AccessViolation", "access", kAccessViolation},
                          {"Raised", "raise:E0DE0001", kRaisedCode}};
  for (const Fault& fault : faults) {
    const auto settings = [&](const char* export_name) {
      return partner + "fault=" + export_name + ":" + fault.setting + "\n";
    };
    const auto label = [&](const char* what) { return fault.how + std::string(what); };
    cases.push_back({.label = label("InOneLeavesAfterRelease"), .settings = settings("1"),
                     .fault = fault.code, .calls = {"attach", kOpen, "detach"}});
    cases.push_back({.label = label("InNineLeavesAfterRelease"), .settings = settings("9"),
                     .fault = fault.code, .calls = {"attach", kOpen, "9|clip saver", "detach"}});
    cases.push_back({.label = label("InThreeLeavesAfterRelease"), .settings = settings("3"),
                     .fault = fault.code,
                     .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", "detach"}});
    cases.push_back({.label = label("InFourIsDropped"), .settings = settings("4"),
                     .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", locale, "4|1|1", "2|0",
                               "detach"}});
    cases.push_back({.label = label("InTwoLeavesAfterRelease"), .settings = settings("2"),
                     .fault = fault.code,
                     .calls = {"attach", kOpen, "9|clip saver", "3|Partner page|0", locale, "4|1|1", "2|0",
                               "detach"}});
  }
  return cases;
}

// The doubles are copied beside this test program by the build.
fs::path DoublesFolder() {
  return fs::path(win32::ModuleFileName()).parent_path() / "logfile_doubles";
}

class ReportInstallTest : public testing::TestWithParam<ReportCase> {
 protected:
  // A folder of its own per row, named after it, so rows may run side by side.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / "report_tests" / GetParam().label;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Puts at folder_\LogFile.dll what the row asks for; returns that path.
  std::u16string PrepareLibrary(const ReportCase& row) {
    const fs::path library = folder_ / "LogFile.dll";
    switch (row.library) {
      case LibraryFile::kDouble:
        fs::copy_file(DoublesFolder() / row.variant, library);
        break;
      case LibraryFile::kNone:
        break;
      case LibraryFile::kFolder:
        fs::create_directory(library);
        break;
      case LibraryFile::kNotADll:
        addon::test::WriteFileText(library, "MZ but nothing a loader could map\n");
        break;
    }
    addon::test::WriteFileText(folder_ / "LogFile.settings", row.settings);
    return library.u16string();
  }

  fs::path folder_;
};

TEST_P(ReportInstallTest, CallsTheLibraryAsExpected) {
  const ReportCase& row = GetParam();
  const std::u16string library = PrepareLibrary(row);

  std::optional<std::uint32_t> fault;
  std::string error;
  std::string missed;
  try {
    missed = addon::ReportInstall({row.name, row.version, row.kind}, library, kLogFilePath);
  } catch (const win32::StructuredException& structured) {
    fault = structured.code();
  } catch (const std::runtime_error& other) {
    error = other.what();
  }

  EXPECT_EQ(AsAccessViolation(fault), row.fault) << row.label;
  if (row.error.empty())
    EXPECT_EQ(error, "") << row.label;
  else
    EXPECT_NE(error.find(row.error), std::string::npos) << row.label << ": " << error;
  EXPECT_EQ(addon::test::FileLines(folder_ / "LogFile.calls"), row.calls) << row.label;
  std::string expected_missed = row.missed;
  if (const auto at = expected_missed.find("<library>"); at != std::string::npos)
    expected_missed.replace(at, 9, "\"" + addon::EncodeUtf8(library) + "\"");
  EXPECT_EQ(missed.substr(0, expected_missed.size()), expected_missed) << row.label;
  EXPECT_EQ(missed.empty(), row.missed.empty()) << row.label << ": " << missed;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportInstallTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.label; });

}  // namespace
