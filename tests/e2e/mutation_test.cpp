// The mutation run: damaged packages from the seeded generator, each through the real
// installer under Wine. Whatever a package holds, the run ends in one of the installer's
// own messages with exit code 0, within the time limit; nothing is written outside the add-on
// root folder; no temporary file stays; and a file that was there before keeps its content
// or holds the whole content of an entry.
//
// ctest runs a small fixed set. ADDON_MUTATIONS=N runs N packages, ADDON_MUTATION_SEED=S
// picks another seed, and ADDON_MUTATION_INDEX=I runs only package I of the seed, to
// reproduce one (scripts/mutate.sh runs a long set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "hostile_package.h"
#include "mutation.h"
#include "outcome.h"
#include "tests/support/files.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr std::uint64_t kDefaultCount = 30;
constexpr std::uint64_t kBatch = 5;       // packages per test, which share one registry seeding
constexpr int kTimeLimitSeconds = 45;     // a run that takes longer counts as hung

std::optional<std::uint64_t> EnvNumber(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return std::strtoull(text, nullptr, 0);
}

std::uint64_t Seed() { return EnvNumber("ADDON_MUTATION_SEED").value_or(kDefaultSeed); }

// The package indices of the run: [first, first + count).
std::pair<std::uint64_t, std::uint64_t> Indices() {
  if (const auto only = EnvNumber("ADDON_MUTATION_INDEX")) return {*only, 1};
  return {0, EnvNumber("ADDON_MUTATIONS").value_or(kDefaultCount)};
}

std::uint64_t BatchCount() { return (Indices().second + kBatch - 1) / kBatch; }

// What differs between two snapshots: "+name" for new, "-name" for gone, "~name" for changed.
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, content] : after) {
    const auto it = before.find(name);
    if (it == before.end()) out += " +" + name;
    else if (it->second != content) out += " ~" + name;
  }
  for (const auto& [name, content] : before)
    if (!after.count(name)) out += " -" + name;
  return out;
}

struct Checked {
  std::string outcome;     // the box's text, or "?"
  std::string reason;      // what a failed install wrote for a debugger
  std::string kept_file;   // "old", "replaced" or what went wrong with it
  std::vector<std::string> violations;
};

// Lays out the add-on root folder with the kept file, runs the package and checks every
// promise.
Checked RunAndCheck(const Scenario& s, const Mutant& m) {
  fs::remove_all(s.docs / "Varnek");
  const fs::path kept = s.AddonRoot() / m.kept_path;
  addon::test::WriteFileText(kept, m.kept_content);
  s.WriteInstaller(m.tail);
  const auto before = OutsideTheRoot(s);

  const RunResult r = RunUnderWine(s.exe, s.cwd, kTimeLimitSeconds);

  Checked c;
  const auto o = OutcomeOf(r);
  c.outcome = o ? BoxOf(*o).text : "?";
  for (const auto& text : r.debug_texts) c.reason += (c.reason.empty() ? "" : " / ") + text;
  if (r.exit_code != 0 || !o) c.violations.push_back("not one of the installer's own endings: " + Describe(r));
  const auto after = OutsideTheRoot(s);
  if (after != before) c.violations.push_back("changed outside the add-on root folder:" + Changes(before, after));
  for (const auto& t : TemporaryFilesUnder(s.dir)) c.violations.push_back("temporary file left: " + t);
  const std::string now = fs::is_regular_file(kept) ? addon::test::ReadFileText(kept) : std::string();
  if (!fs::is_regular_file(kept)) c.kept_file = "gone";
  else if (now == m.kept_content) c.kept_file = "old";
  else if (std::find(m.entry_contents.begin(), m.entry_contents.end(), now) != m.entry_contents.end())
    c.kept_file = "replaced";
  else c.kept_file = "damaged (" + std::to_string(now.size()) + " bytes)";
  if (c.kept_file != "old" && c.kept_file != "replaced")
    c.violations.push_back("the existing file " + m.kept_path + " is " + c.kept_file +
                           ": neither its old content nor an entry's whole content");
  return c;
}

class Mutation : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(Mutation, KeepsThePromises) {
  const std::uint64_t seed = Seed();
  const auto [first, count] = Indices();
  const std::uint64_t from = first + GetParam() * kBatch;
  const std::uint64_t to = std::min(first + count, from + kBatch);
  Scenario s("mutation_" + std::to_string(GetParam()));
  s.Seed(s.DefaultRegistry());
  for (std::uint64_t index = from; index < to; ++index) {
    const Mutant m = MakeMutant(seed, index);
    const Checked c = RunAndCheck(s, m);
    // One line per package, so a long run can be counted and any package made again.
    std::cout << "[mutant] seed " << seed << " index " << index << " | " << c.outcome
              << (c.reason.empty() ? "" : " (" + c.reason + ")") << " | kept file "
              << c.kept_file << " | " << c.violations.size() << " violation(s) | " << m.description << std::endl;
    for (const auto& v : c.violations) {
      std::cout << "[violation] seed " << seed << " index " << index << ": " << v << std::endl;
      ADD_FAILURE() << "ADDON_MUTATION_SEED=" << seed << " ADDON_MUTATION_INDEX=" << index << " ("
                    << m.description << "): " << v;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, Mutation, ::testing::Range<std::uint64_t>(0, BatchCount()));

}  // namespace
}  // namespace e2e
