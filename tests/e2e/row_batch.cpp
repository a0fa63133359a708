// Table rows run in batches that share one scenario and its registry seeding.
#include "row_batch.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace e2e {

void PrintTo(const RowBatch& batch, std::ostream* os) { *os << "rows " << batch.first + 1 << " to " << batch.last; }

std::vector<RowBatch> Batches(std::size_t rows, std::size_t size) {
  // Sizes that differ by one at most: no short last batch that pays a test program's start
  // and a seeding for a row or two.
  const std::size_t count = (rows + size - 1) / size;
  std::vector<RowBatch> batches;
  for (std::size_t i = 0, first = 0; i < count; ++i) {
    const std::size_t last = first + rows / count + (i < rows % count ? 1 : 0);
    batches.push_back({first, last});
    first = last;
  }
  return batches;
}

bool RowSelected(const std::string& name) {
  const char* names = std::getenv("ADDON_E2E_ROWS");
  if (names == nullptr || *names == '\0') return true;
  std::istringstream list(names);
  for (std::string one; std::getline(list, one, ',');)
    if (one == name) return true;
  return false;
}

namespace {
const ::testing::TestResult& CurrentResult() {
  return *::testing::UnitTest::GetInstance()->current_test_info()->result();
}
}  // namespace

std::size_t SharedScenario::PartsSoFar() { return static_cast<std::size_t>(CurrentResult().total_part_count()); }

bool SharedScenario::FailedSince(std::size_t parts) {
  const auto& result = CurrentResult();
  for (int i = static_cast<int>(parts); i < result.total_part_count(); ++i)
    if (result.GetTestPartResult(i).failed()) return true;
  return false;
}

void SharedScenario::Seed(const RegistrySeed& seed) {
  if (seeded_ == seed) return;
  seeded_.reset();  // until the seeding has succeeded
  scenario_.Seed(seed);
  seeded_ = seed;
}

}  // namespace e2e
