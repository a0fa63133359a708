// Table rows run in batches. Every Wine start costs seconds, and a row run alone pays two:
// regedit to seed the registry, and the installer. The rows of one batch share one Scenario
// and seed the registry only when a row asks for another seeding than the one in place, so
// rows that share a seeding pay only for their installer run. Between rows the scenario's
// folders are put back as a fresh Scenario has them, so each row starts from the state it
// would have alone, and no row sees another's results.
//
// Each failure names its row (a SCOPED_TRACE), and a failing row does not hide the rows after
// it: an ASSERT ends only its own row, and an exception is that row's failure (and the next
// row seeds the registry again, since the seeding may be half done).
// ADDON_E2E_ROWS=NAME,NAME.. runs only the rows of those names, to look at one.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

// Rows [first, last) of a table, as one test's parameter.
struct RowBatch {
  std::size_t first = 0;
  std::size_t last = 0;
};

void PrintTo(const RowBatch& batch, std::ostream* os);

// Rows a batch holds unless a table asks for another size: few enough that ctest spreads a
// table over its jobs and starts the longest first.
inline constexpr std::size_t kRowsPerBatch = 6;

// The fewest batches of at most `size` rows that hold a table of `rows` rows, in the table's
// order, of even sizes.
std::vector<RowBatch> Batches(std::size_t rows, std::size_t size = kRowsPerBatch);

// Names each batch test after its rows ("Rows1to6"), as the last argument of
// INSTANTIATE_TEST_SUITE_P.
struct BatchName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return "Rows" + std::to_string(info.param.first + 1) + "to" + std::to_string(info.param.last);
  }
};

// Whether ADDON_E2E_ROWS, when set, names the row.
bool RowSelected(const std::string& name);

// One Scenario for the rows of a batch, and the registry seeding in place in it.
class SharedScenario {
 public:
  explicit SharedScenario(const std::string& name) : scenario_(name) {}

  // Runs `row(Scenario&)` from the folders of a fresh Scenario, with its name on every
  // failure; a row that throws fails, and the rows after it still run.
  template <typename RowBody>
  void RunRow(const std::string& name, RowBody&& row) {
    if (!RowSelected(name)) return;
    const std::size_t parts_before = PartsSoFar();
    std::cout << "[ row      ] " << name << std::endl;
    {
      SCOPED_TRACE("row " + name);
      try {
        scenario_.Reset();
        row(scenario_);
      } catch (const std::exception& e) {
        seeded_.reset();
        ADD_FAILURE() << "row " << name << " threw: " << e.what();
      }
    }
    if (FailedSince(parts_before)) std::cout << "[  FAILED  ] row " << name << std::endl;
  }

  // Seeds the registry with `seed` unless that seeding is in place already. A row seeds
  // through this, never through Scenario::Seed, and puts back whatever else it changes in
  // the prefix (a registry value, a file held open) before it ends.
  void Seed(const RegistrySeed& seed);
  // The row changed the registry beside the seeding: the next row seeds it again.
  void RegistryChanged() { seeded_.reset(); }

 private:
  // The current test's results so far, and whether one since `parts` is a failure: for a
  // line that names each failed row after its output.
  static std::size_t PartsSoFar();
  static bool FailedSince(std::size_t parts);

  Scenario scenario_;
  std::optional<RegistrySeed> seeded_;
};

// Runs rows [batch.first, batch.last) of `rows`, each as body(row, scenario, shared) through
// SharedScenario::RunRow under the name name_of(row), in one scenario named `name` and the
// batch's first row number.
template <typename Row, typename RowBody, typename NameOf>
void RunBatch(const std::string& name, std::span<const Row> rows, RowBatch batch, RowBody&& body, NameOf&& name_of) {
  SharedScenario shared(name + "_" + std::to_string(batch.first + 1));
  for (std::size_t i = batch.first; i < batch.last && i < rows.size(); ++i)
    shared.RunRow(name_of(rows[i]), [&](Scenario& s) { body(rows[i], s, shared); });
}

// The same for a table whose rows have a `name`.
template <typename Row, std::size_t N, typename RowBody>
void RunBatch(const std::string& name, const Row (&rows)[N], RowBatch batch, RowBody&& body) {
  RunBatch(name, std::span<const Row>(rows), batch, body, [](const Row& row) { return std::string(row.name); });
}

}  // namespace e2e
