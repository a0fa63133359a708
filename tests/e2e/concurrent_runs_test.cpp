// Installers started together in one session take turns: the add-on folder ends as one
// whole add-on written after the other, never a mix of both, and each reports success. A
// run that must wait for its turn says so; the run that took its turn first never does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outcome.h"
#include "row_name.h"
#include "scenario.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Many files, since each costs a run its folder checks, a staged file and a rename: two
// installers started together, without turns, overlap within these (a Wine start varies by
// a second or more), and one's rename then meets the other's file.
constexpr int kFileCount = 400;
constexpr std::size_t kFileSize = 16 << 10;

// An add-on whose files have the same names in every add-on, each file filled with the
// add-on's own mark, so a folder holding files of two add-ons shows it.
struct MarkedAddon {
  std::string name;  // also the mark: its first letter
  Files files;
  std::map<std::string, std::string> tree;  // what Scenario::Tree reads back once installed
};

MarkedAddon Marked(const std::string& name) {
  MarkedAddon addon{name, {}, {}};
  for (int i = 0; i < kFileCount; ++i) {
    const std::string file = "part" + std::to_string(i) + ".bin";
    const std::string content = name + " " + std::to_string(i) + "\n" + std::string(kFileSize, name[0]);
    addon.files.push_back({file, ToBytes(content)});
    addon.tree[file] = content;
  }
  return addon;
}

addon::PackageTrailer MarkedTrailer(const MarkedAddon& addon) {
  addon::PackageTrailer trailer = SampleTrailer("shared");
  trailer.Name = addon.name;
  return trailer;
}

void WriteInstaller(const fs::path& exe, const MarkedAddon& addon) {
  fs::create_directories(exe.parent_path());
  addon::test::WriteFileBytes(exe, addon::BuildPackage(InstallerStub(), MarkedTrailer(addon), addon.files));
}

// The double's record, cut into one report per load; each must be whole: attach, the
// calls, detach. Returns the add-on names in the order in which they were reported.
std::vector<std::string> ReportedInOrder(const std::vector<std::string>& record) {
  constexpr std::size_t kReportLines = 8;  // attach, 1, 9, 3, 3, 4, 2, detach
  std::vector<std::string> names;
  for (std::size_t start = 0; start + kReportLines <= record.size(); start += kReportLines) {
    EXPECT_EQ(record[start], "attach") << ::testing::PrintToString(record);
    EXPECT_EQ(record[start + kReportLines - 1], "detach") << ::testing::PrintToString(record);
    names.push_back(record[start + 2].substr(record[start + 2].find('|') + 1));  // "9|<name>"
  }
  EXPECT_EQ(record.size(), names.size() * kReportLines) << ::testing::PrintToString(record);
  return names;
}

struct TogetherRow {
  const char* name;
  const char* first;   // the add-on of the first installer
  const char* second;  // ... and of the second
};

const TogetherRow kTogetherRows[] = {
    {"TwoAddonsIntoOneFolder", "alpha", "beta"},
    {"SamePackageTwice", "alpha", "alpha"},
};

void PrintTo(const TogetherRow& row, std::ostream* os) { *os << row.name; }

class RunsTogether : public ::testing::TestWithParam<TogetherRow> {};

constexpr const char* kWaitingText =
    "Another add-on is being installed. This add-on will be installed when that one has finished.";

// Whether a run's boxes begin with the waiting box.
bool Waited(const RunResult& run) {
  return !run.boxes.empty() && run.boxes.front() == MessageBoxCall{kWaitingText, "Information", 0, 0};
}

// The run's boxes less the waiting box it showed first, if any.
RunResult WithoutWaiting(RunResult run) {
  if (Waited(run)) run.boxes.erase(run.boxes.begin());
  return run;
}

// Which of the two takes its turn first, and whether the other waits longer than the
// installer's patience for it, depends on the machine's speed: a run may have said that it
// waits, but only the one whose add-on was reported second, since the one reported first
// took its turn while no other run held it.
TEST_P(RunsTogether, OneWholeAddonAfterTheOther) {
  const TogetherRow& row = GetParam();
  Scenario s(std::string("together_") + row.name);
  const MarkedAddon first = Marked(row.first);
  const MarkedAddon second = Marked(row.second);
  const fs::path other_exe = s.exe.parent_path() / "second" / s.exe.filename();
  WriteInstaller(s.exe, first);
  WriteInstaller(other_exe, second);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  s.Seed(s.DefaultRegistry());
  fs::create_directories(s.cwd / "first");
  fs::create_directories(s.cwd / "second");

  const auto runs = RunTogetherUnderWine({{s.exe, s.cwd / "first"}, {other_exe, s.cwd / "second"}});

  for (const RunResult& r : runs) {
    EXPECT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(OutcomeOf(WithoutWaiting(r)), Outcome::Installed) << Describe(r);
    EXPECT_TRUE(NoFailureText(r));
  }
  // Both reports whole, one after the other; the files are those of the one reported last.
  const auto reported = ReportedInOrder(addon::test::FileLines(s.host / "LogFile.calls"));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(std::multiset<std::string>(reported.begin(), reported.end()),
            std::multiset<std::string>({row.first, row.second}));
  EXPECT_FALSE(Waited(runs[0]) && Waited(runs[1])) << Describe(runs[0]) << "; " << Describe(runs[1]);
  const std::string addon_of[] = {row.first, row.second};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (Waited(runs[i])) {
      EXPECT_EQ(reported[1], addon_of[i]) << "run " << i << " waited: " << Describe(runs[i]);
    }
  }
  const MarkedAddon& last = reported[1] == first.name ? first : second;
  const auto tree = Scenario::Tree(s.AddonRoot() / "shared");
  EXPECT_EQ(tree.size(), last.tree.size());
  for (const auto& [file, content] : last.tree) {
    const auto found = tree.find(file);
    ASSERT_NE(found, tree.end()) << file;
    EXPECT_TRUE(found->second == content) << file << " begins \"" << found->second.substr(0, 12)
                                          << "\", not \"" << content.substr(0, 12) << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RunsTogether, ::testing::ValuesIn(kTogetherRows), RowName());

// Waits up to a minute (times the time scale) for `holds` to be true, checking every 50 ms.
bool Eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 1200 * TimeScale(); ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return holds();
}

// A first installer whose host library hangs inside export "1" holds its turn. A second
// one started then tells the user, in one box, that it waits, and installs once the first
// has ended. Each shows its outcome only after giving its turn back, so a box left open
// never holds the other back.
TEST(RunsInTurn, SecondSaysItWaitsAndInstallsAfterTheFirst) {
  Scenario s("in_turn");
  const MarkedAddon first = Marked("alpha");
  const MarkedAddon second = Marked("beta");
  const fs::path other_exe = s.exe.parent_path() / "second" / s.exe.filename();
  WriteInstaller(s.exe, first);
  WriteInstaller(other_exe, second);
  fs::copy_file(fs::path(ADDON_LOGFILE_DOUBLE_DIR) / "LogFile.dll", s.host / "LogFile.dll");
  addon::test::WriteFileText(s.host / "LogFile.settings", "hold=1\n");
  s.Seed(s.DefaultRegistry());
  fs::create_directories(s.cwd / "first");
  fs::create_directories(s.cwd / "second");
  const auto calls = [&] { return addon::test::FileLines(s.host / "LogFile.calls"); };
  const auto holding = [&] {
    const auto lines = calls();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("1|"); }) == 1;
  };

  RunResult first_run, second_run;
  std::thread first_thread([&] { first_run = RunUnderWine(s.exe, s.cwd / "first", 120); });
  const bool first_holds = Eventually(holding);
  std::thread second_thread([&] { second_run = RunUnderWine(other_exe, s.cwd / "second", 120); });
  // The second's trace is written as it runs: its box must come while the first still holds.
  const fs::path second_trace = s.cwd / "second.trace";
  const bool second_said_it_waits = first_holds && Eventually([&] {
    return fs::exists(second_trace) &&
           addon::test::ReadFileText(second_trace).find(kWaitingText) != std::string::npos;
  });
  const bool first_still_holds = holding();
  addon::test::WriteFileText(s.host / "LogFile.go", "");
  first_thread.join();
  second_thread.join();

  ASSERT_TRUE(first_holds) << "the first run never reached the host library: " << Describe(first_run);
  EXPECT_TRUE(second_said_it_waits) << Describe(second_run);
  EXPECT_TRUE(first_still_holds) << ::testing::PrintToString(calls());
  EXPECT_EQ(first_run.boxes, std::vector<MessageBoxCall>{BoxOf(Outcome::Installed)}) << Describe(first_run);
  EXPECT_EQ(second_run.boxes, (std::vector<MessageBoxCall>{{kWaitingText, "Information", 0, 0}, BoxOf(Outcome::Installed)}))
      << Describe(second_run);
  EXPECT_EQ(ReportedInOrder(calls()), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(Scenario::Tree(s.AddonRoot() / "shared").at("part0.bin"), second.tree.at("part0.bin"));
  // The turn is given back before the outcome is shown.
  for (const RunResult* run : {&first_run, &second_run}) {
    const auto released = run->trace.find(".ReleaseMutex(");
    const auto told = run->trace.find("Addons install successful!");
    EXPECT_NE(released, std::string::npos) << run->trace;
    EXPECT_LT(released, told) << run->trace;
  }
}

}  // namespace
}  // namespace e2e
