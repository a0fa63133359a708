// Windows path pitfalls end to end: each text of PathPitfalls() as the trailer's `Folder`
// and as an `EntryName`, through the real installer under Wine. Each is refused before
// anything is made for it, or installed where Windows' normalisation puts it inside the
// add-on root folder; nothing ever lands outside. `addon-pack verify` judges each package
// as the installer does: an error exactly where the installer fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <sstream>

#include "hostile_package.h"
#include "outcome.h"
#include "row_batch.h"
#include "tools/addon-pack/commands.h"

namespace e2e {
namespace {

using Tree = std::map<std::string, std::string>;

const std::string kFirst = "the first entry\r\n";
const std::string kContent = "pitfall entry\r\n";

enum class Field { Folder, EntryName };

struct PitfallCase {
  PathPitfall pitfall;
  Field field;
};

// The package of a case: as `Folder`, one entry; as an `EntryName`, an ordinary entry first,
// which must stay whatever happens to the second.
RawPackage PackageOf(const PitfallCase& c) {
  RawPackage p = RawInstallerPackage();
  if (c.field == Field::Folder) {
    p.trailer.Folder = c.pitfall.path;
    p.Add("readme.txt", ZlibCompress(ToBytes(kContent)));
  } else {
    p.trailer.Folder = "free";
    p.Add("first.txt", ZlibCompress(ToBytes(kFirst)));
    p.Add(c.pitfall.path, ZlibCompress(ToBytes(kContent)));
  }
  return p;
}

const Landing& LandingOf(const PitfallCase& c) {
  return c.field == Field::Folder ? c.pitfall.as_folder : c.pitfall.as_entry;
}

// The whole add-on root folder afterwards.
Tree ExpectedTree(const PitfallCase& c) {
  Tree tree;
  const auto& lands = LandingOf(c).lands;
  if (c.field == Field::EntryName) tree = {{"free/", ""}, {"free/first.txt", kFirst}};
  if (!lands) return tree;
  const std::string file = c.field == Field::Folder ? (lands->empty() ? "" : *lands + "/") + "readme.txt" : *lands;
  for (const auto& folder : FoldersOf(file)) tree[folder] = "";
  tree[file] = kContent;
  return tree;
}

Outcome ExpectedOutcome(const PitfallCase& c) { return LandingOf(c).lands ? Outcome::Installed : Outcome::Failed; }

std::vector<PitfallCase> AllCases() {
  std::vector<PitfallCase> cases;
  for (Field f : {Field::Folder, Field::EntryName})
    for (const auto& p : PathPitfalls()) cases.push_back({p, f});
  return cases;
}

// A case's row name, as "Folder_Con" or "EntryName_Con".
std::string RowNameOf(const PitfallCase& c) {
  return std::string(c.field == Field::Folder ? "Folder_" : "EntryName_") + c.pitfall.label;
}

const std::vector<PitfallCase>& Cases() {
  static const std::vector<PitfallCase> cases = AllCases();
  return cases;
}

class WindowsPathPitfall : public ::testing::TestWithParam<RowBatch> {};

void IsRefusedOrLandsInsideTheRoot(const PitfallCase& c, Scenario& s, SharedScenario& batch) {
  const std::string label = RowNameOf(c);
  s.WriteInstaller(PackageOf(c).Tail());
  batch.Seed(s.DefaultRegistry());
  const auto before = OutsideTheRoot(s);
  std::ostringstream verify_out, verify_err;
  const int verify = addon::pack::RunAddonPack({"verify", s.exe.string()}, verify_out, verify_err);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0) << label;
  const auto outcome = OutcomeOf(r);
  ASSERT_TRUE(outcome.has_value()) << label << ": " << Describe(r) << "\n" << r.trace;
  EXPECT_EQ(BoxOf(*outcome).text, BoxOf(ExpectedOutcome(c)).text) << label;
  EXPECT_EQ(verify, *outcome == Outcome::Failed ? addon::pack::kExitFailed : addon::pack::kExitOk)
      << label << ": verify says\n" << verify_err.str() << verify_out.str();
  const std::string dir = WindowsPath(c.field == Field::Folder ? s.AddonRoot() : s.AddonRoot() / "free");
  EXPECT_TRUE(FailedForOrNot(r, ReasonIn(LandingOf(c).refused_for, c.field == Field::Folder ? "Folder" : "Entry name", dir)))
      << label;
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), ExpectedTree(c)) << label;
  EXPECT_EQ(OutsideTheRoot(s), before) << label;
  EXPECT_EQ(TemporaryFilesUnder(s.dir), std::vector<std::string>()) << label;
}

// The cases share one registry seeding, a batch at a time. The scenario's name is as long as
// the cases' own names were, which the texts longer than Wine's trace keeps count on.
TEST_P(WindowsPathPitfall, IsRefusedOrLandsInsideTheRoot) {
  RunBatch("pitfall_batch_of_cases", std::span<const PitfallCase>(Cases()), GetParam(), IsRefusedOrLandsInsideTheRoot,
           RowNameOf);
}

INSTANTIATE_TEST_SUITE_P(Batches, WindowsPathPitfall, ::testing::ValuesIn(Batches(Cases().size(), 8)), BatchName());

}  // namespace
}  // namespace e2e
