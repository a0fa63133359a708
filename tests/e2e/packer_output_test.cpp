// The installer installs what the packer's writer (WritePackage) makes, entries deflated
// in blocks included: block streams are ordinary zlib streams to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "packing/write_package.h"
#include "outcome.h"
#include "row_name.h"
#include "scenario.h"
#include "tests/support/files.h"
#include "tests/support/memory_spool.h"
#include "tests/support/sinks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct PackRow {
  const char* name;
  int level;
  addon::BlockLayout blocks;
};

// The packer's own layout at the ends of the level range, and blocks shorter than the
// window for every entry, even the empty one.
const PackRow kPackRows[] = {
    {"Level9", 9, {}},
    {"Level0", 0, {}},
    {"Level1SmallBlocksForAll", 1, {1000, 0}},
};

void PrintTo(const PackRow& row, std::ostream* os) { *os << row.name; }

// Text and noise in turn, so blocks hold matches reaching back into the ones before them.
Bytes MixedContent(std::size_t size) {
  const Bytes phrase =
      ToBytes("The clip saver keeps each clip of the playlist in its own folder.\r\n");
  Bytes content;
  for (unsigned seed = 1; content.size() < size; ++seed) {
    for (int i = 0; i < 300; ++i) content.insert(content.end(), phrase.begin(), phrase.end());
    const Bytes noise = Noise(5000 + seed * 37, seed);
    content.insert(content.end(), noise.begin(), noise.end());
  }
  content.resize(size);
  return content;
}

class PackerOutput : public ::testing::TestWithParam<PackRow> {};

TEST_P(PackerOutput, InstallsEveryEntry) {
  const PackRow& row = GetParam();
  Scenario s(std::string("packer_") + row.name);
  const std::size_t min_blocked = static_cast<std::size_t>(addon::kMinBlockedEntrySize);
  const Files files = {
      {"big\\mixed.bin", MixedContent(min_blocked + 1)},  // 9 blocks, the last of 1 byte
      {"exact.bin", MixedContent(min_blocked)},           // 8 whole blocks
      {"small.txt", MixedContent(777)},
      {"empty", {}},
  };
  addon::WriterInput input;
  input.trailer = SampleTrailer();
  input.stub_path = ADDON_INSTALLER_EXE;
  input.level = row.level;
  input.threads = 2;
  input.blocks = row.blocks;
  const fs::path source = s.dir / "source";
  addon::test::WriteEntriesAsFiles(source, files);
  std::map<std::string, std::string> expected = {{"free/", ""}, {"free/big/", ""}};
  for (const auto& [name, content] : files) {
    const std::string path = addon::test::EntryPath(name);
    input.files.emplace_back(name, (source / path).string());
    expected["free/" + path] = ToText(content);
  }
  {
    addon::MemorySpool spool;
    addon::FileSink out(s.exe);
    addon::WritePackage(input, spool, out);
    out.Close();
  }
  s.Seed(s.DefaultRegistry());

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r) << "\n" << r.trace;
  // Names, then contents one by one: a megabyte printed whole would hide the difference.
  const auto tree = Scenario::Tree(s.AddonRoot());
  const auto names = [](const std::map<std::string, std::string>& files) {
    std::vector<std::string> keys;
    for (const auto& [name, content] : files) keys.push_back(name);
    return keys;
  };
  ASSERT_EQ(names(tree), names(expected));
  for (const auto& [name, content] : expected)
    EXPECT_TRUE(tree.at(name) == content)
        << name << ": other content, " << tree.at(name).size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Rows, PackerOutput, ::testing::ValuesIn(kPackRows), RowName());

}  // namespace
}  // namespace e2e
