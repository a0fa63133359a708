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
                                     "AddDllDirectory(" + host + ")", "LoadLibraryExW(" + host + "\\LogFile.dll)",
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

// Every library the installer's process loads under Wine (from a +loaddll trace of a run,
// with the documents folder from the registry and from the shell), and the names planted
// DLLs usually take. A copy of each, beside the installer and in the current folder, must
// stay unloaded: the installer's static imports are resolved from the system folder, and
// every other system library is loaded from there by the installer itself.
constexpr const char* kSystemLibraryNames[] = {
    "advapi32", "combase", "comctl32", "cryptbase", "dwmapi", "gdi32",    "imm32",    "kernel32",
    "kernelbase", "msvcrt", "ntdll",   "ole32",     "oleaut32", "rpcrt4", "sechost", "shcore",
    "shell32",  "shlwapi", "ucrtbase", "user32",    "uxtheme", "version", "win32u",   "zlib1",
};

struct SystemPlantingRow {
  const char* name;
  bool documents_from_shell;  // "Personal" absent: shell32 is loaded for the documents folder
};

const SystemPlantingRow kSystemPlantingRows[] = {
    {"DocumentsFromTheRegistry", false},
    {"DocumentsFromTheShell", true},
};

void PrintTo(const SystemPlantingRow& row, std::ostream* os) { *os << row.name; }

class SystemDllPlanting : public ::testing::TestWithParam<SystemPlantingRow> {};

TEST_P(SystemDllPlanting, NoPlantedCopyIsLoaded) {
  const SystemPlantingRow& row = GetParam();
  Scenario s(std::string("dll_search_system_") + row.name);
  const std::string folder = std::string("planting-") + row.name + "-e2e";
  s.WritePackage(SampleFiles(), SampleTrailer(folder));
  const fs::path doubles(ADDON_LOGFILE_DOUBLE_DIR);
  fs::copy_file(doubles / "LogFile_dependent.dll", s.host / "LogFile.dll");
  fs::copy_file(doubles / "LogSupport.dll", s.host / "LogSupport.dll");
  for (const fs::path& folder : {s.exe.parent_path(), s.cwd})
    for (const char* name : kSystemLibraryNames)
      fs::copy_file(ADDON_PLANTED_LIBRARY, folder / (std::string(name) + ".dll"));
  RegistrySeed registry = s.DefaultRegistry();
  if (row.documents_from_shell) registry.personal = std::nullopt;
  s.Seed(registry);
  if (const fs::path stale = InShellDocuments(folder); !stale.empty()) fs::remove_all(stale);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r);
  EXPECT_TRUE(fs::exists(s.host / kMarker)) << "the host library's own dependency still loads";
  std::vector<std::string> loaded;
  for (const fs::path& folder : {s.exe.parent_path(), s.cwd})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".loaded") loaded.push_back(entry.path().string());
  EXPECT_EQ(loaded, std::vector<std::string>());
  if (const fs::path installed = InShellDocuments(folder); !installed.empty()) fs::remove_all(installed);
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemDllPlanting, ::testing::ValuesIn(kSystemPlantingRows), RowName());

}  // namespace
}  // namespace e2e
