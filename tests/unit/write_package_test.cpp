// WritePackage on a fixed tree: the same bytes on 1, 2 and 7 threads, and the bytes the
// packer has always written for it, so an author who packs an unchanged add-on again gets
// the same file whatever version of the packer made the first.
#include "packing/write_package.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "package/byte_io.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/memory_spool.h"
#include "tests/support/sinks.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Pattern text, noise and a phrase repeated from far back, in runs of uneven length.
Bytes Mixed(std::size_t size, unsigned seed) {
  Bytes content;
  const Bytes phrase = test::PatternBytes(700, seed);
  for (unsigned k = 0; content.size() < size; ++k) {
    switch (k % 3) {
      case 0:
        test::Append(content, test::PatternBytes(9000 + 131 * k % 7000, seed + k));
        break;
      case 1:
        test::Append(content, test::Noise(4000 + 97 * k % 3000, seed + k));
        break;
      default:
        test::Append(content, phrase);
    }
  }
  content.resize(size);
  return content;
}

// Every kind of entry: past one 64 KiB piece, stored at level 0 in several blocks,
// empty, one byte, just past the block threshold and just below it, small.
const std::vector<std::pair<std::string, Bytes>>& FixedTree() {
  static const std::vector<std::pair<std::string, Bytes>> tree = {
      {"a.txt", test::PatternBytes(70000, 1)},
      {"b\\noise.bin", test::Noise(200000, 2)},
      {"c-empty", {}},
      {"d\\e\\f.txt", test::PatternBytes(1, 3)},
      {"g\\large.bin", Mixed(kMinBlockedEntrySize + 1000, 4)},
      {"h-one-stream.bin", Mixed(kMinBlockedEntrySize - 1, 5)},
      {"i\\small.txt", Mixed(5000, 6)},
  };
  return tree;
}

struct Recorded {
  const char* label;
  int level;
  BlockLayout blocks;
  // The whole file's size and CRC-32, as the packer wrote it with zlib 1.2.13.
  std::size_t size;
  uLong crc;
};

const Recorded kRecorded[] = {
    {"level 9", 9, {}, 1887144, 0xfe4c65cc},
    {"level 0", 0, {}, 2377656, 0xb1eca398},
    {"level 1, blocks of 1000 for all", 1, {1000, 0}, 1840616, 0x4dcedcfc},
    {"level 6, blocks of 40000 from 5000", 6, {40000, 5000}, 1887848, 0xd12c26fa},
};

TEST(WritePackage, WritesTheRecordedBytesForAFixedTreeOnAnyThreadCount) {
  const test::TempFolder dir("addon-write-package-");
  WriterInput input;
  input.trailer = {"Fixed Tree", "1.0", "add", "fixed", 0};
  input.stub_path = dir.path() / "stub.exe";
  test::WriteFileBytes(input.stub_path, test::PatternBytes(3001, 9));
  for (const auto& [name, content] : FixedTree()) {
    const fs::path file = dir.path() / "in" / test::EntryPath(name);
    test::WriteFileBytes(file, content);
    input.files.emplace_back(name, file);
  }
  const bool same_zlib = std::string(zlibVersion()) == "1.2.13";
  for (const Recorded& row : kRecorded) {
    input.level = row.level;
    input.blocks = row.blocks;
    Bytes one_thread;
    for (const unsigned threads : {1u, 2u, 7u}) {
      input.threads = threads;
      MemorySpool spool;
      Bytes file;
      VectorSink out(file);
      WritePackage(input, spool, out);
      if (threads == 1) one_thread = file;
      EXPECT_TRUE(file == one_thread) << row.label << ", " << threads << " threads";
      // Another zlib may deflate to other bytes; the recorded ones are zlib 1.2.13's.
      if (!same_zlib) continue;
      EXPECT_EQ(row.size, file.size()) << row.label << ", " << threads << " threads";
      EXPECT_EQ(row.crc, crc32(0, file.data(), static_cast<uInt>(file.size())))
          << row.label << ", " << threads << " threads";
    }
  }
  if (!same_zlib) GTEST_SKIP() << "bytes recorded with zlib 1.2.13, not " << zlibVersion();
}

}  // namespace
}  // namespace addon
