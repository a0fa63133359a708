// DLL planting end to end: the host's log library imports a library of the host's own
// (LogSupport.dll, beside it in the host folder), and copies of that library may be planted
// beside the installer and in the current folder, as any web page can drop one into the
// Downloads folder. Each copy leaves a marker in its folder when it is loaded.
#include <gtest/gtest.h>

#include <algorithm>

#include "outcome.h"
#include "row_name.h"
#include "scenario.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "LogSupport.loaded";

// Whether `calls` holds entries starting with each of `prefixes`, in that order.
bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& prefixes) {
  auto next = calls.begin();
  for (const std::string& prefix : prefixes) {
    next = std::find_if(next, calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    if (next == calls.end()) return false;
    ++next;
  }
  return true;
}

struct PlantingRow {
  const char* name;
  bool planted;  // copies beside the installer and in the current folder
};

const PlantingRow kPlantingRows[] = {
    {"OnlyBesideTheLibrary", false},
    {"PlantedBesideInstallerAndInCurrentFolder", true},
};

void PrintTo(const PlantingRow& row, std::ostream* os) { *os << row.name; }

class DllPlanting : public ::testing::TestWithParam<PlantingRow> {};

TEST_P(DllPlanting, DependencyComesFromTheHostFolder) {
  const PlantingRow& row = GetParam();
  Scenario s(std::string("dll_search_") + row.name);
  s.WritePackage();
  const fs::path doubles(ADDON_LOGFILE_DOUBLE_DIR);
  fs::copy_file(doubles / "LogFile_dependent.dll", s.host / "LogFile.dll");
  fs::copy_file(doubles / "LogSupport.dll", s.host / "LogSupport.dll");
  if (row.planted) {
    fs::copy_file(doubles / "LogSupport.dll", s.exe.parent_path() / "LogSupport.dll");
    fs::copy_file(doubles / "LogSupport.dll", s.cwd / "LogSupport.dll");
  }
  s.Seed(s.DefaultRegistry());

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r) << "\n" << r.trace;
  // The report went through the library, whose dependency was found.
  const std::string record = addon::test::ReadFileText(s.host / "LogFile.calls");
  EXPECT_NE(record.find("1|"), std::string::npos) << record;
  EXPECT_NE(record.find("\n2|0\n"), std::string::npos) << record;
  EXPECT_TRUE(fs::exists(s.host / kMarker));
  EXPECT_FALSE(fs::exists(s.exe.parent_path() / kMarker));
  EXPECT_FALSE(fs::exists(s.cwd / kMarker));

  // The search is restricted to System32 and added folders before COM or any load; the host
  // folder is in it only around the library's load and release.
  const std::string host = WindowsPath(s.host);
  EXPECT_TRUE(InOrder(r.dll_search, {"SetDefaultDllDirectories(00000c00)", "CoInitialize",
                                     "AddDllDirectory(" + host + ")", "LoadLibraryA(" + host + "\\LogFile.dll)",
                                     "FreeLibrary", "RemoveDllDirectory("}))
      << ::testing::PrintToString(r.dll_search);
  ASSERT_FALSE(r.dll_search.empty());
  EXPECT_EQ(r.dll_search.front(), "SetDefaultDllDirectories(00000c00)") << ::testing::PrintToString(r.dll_search);
  EXPECT_EQ(std::count_if(r.dll_search.begin(), r.dll_search.end(),
                          [](const std::string& c) { return c.rfind("AddDllDirectory(", 0) == 0; }),
            std::count_if(r.dll_search.begin(), r.dll_search.end(),
                          [](const std::string& c) { return c.rfind("RemoveDllDirectory(", 0) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Rows, DllPlanting, ::testing::ValuesIn(kPlantingRows), RowName());

}  // namespace
}  // namespace e2e
