// BlockDeflate and DeflatePool: block streams inflate back with zlib, are the same bytes on
// any number of threads, reach back across blocks, keep few blocks in flight and give up
// cleanly; CompressEntry switches to blocks at the layout's size.
#include "packing/block_deflate.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "packing/entry_compression.h"
#include "tests/support/bytes.h"

namespace addon {
namespace {

using test::Bytes;

// Content with matches across block boundaries: a repeated phrase, pattern text and noise
// in runs of uneven length.
Bytes MixedContent(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  const Bytes phrase = test::PatternBytes(700, seed);
  Bytes content;
  while (content.size() < size) {
    switch (random() % 3) {
      case 0:
        test::Append(content, phrase);
        break;
      case 1:
        test::Append(content, test::PatternBytes(random() % 5000, random()));
        break;
      default:
        test::Append(content, test::Noise(random() % 3000, random()));
    }
  }
  content.resize(size);
  return content;
}

Bytes Deflated(const Bytes& content, int level, std::size_t block_size,
               DeflatePool* pool = nullptr) {
  Bytes out;
  VectorSink sink(out);
  const std::uint64_t written = BlockDeflate(MemorySource(content), level, block_size, sink, pool);
  EXPECT_EQ(out.size(), written);
  return out;
}

TEST(BlockDeflate, InflatesBackAndIsTheSameOnAnyThreadCount) {
  DeflatePool two(2), four(4);
  // 1 and 1000: blocks shorter than the 32 KiB window, whose dictionary spans several.
  for (const std::size_t block : {std::size_t{1}, std::size_t{1000}, std::size_t{33000}}) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 2 * block, 5 * block + 3}) {
      const Bytes content = MixedContent(size, static_cast<std::uint32_t>(size + block));
      for (int level = 0; level <= 9; ++level) {
        const std::string row = "block " + std::to_string(block) + ", size " +
                                std::to_string(size) + ", level " + std::to_string(level);
        const Bytes one = Deflated(content, level, block);
        EXPECT_EQ(content, test::ZlibInflate(one)) << row;
        const Bytes zlib = test::ZlibCompress(content, level);
        EXPECT_EQ(Bytes(zlib.begin(), zlib.begin() + 2), Bytes(one.begin(), one.begin() + 2))
            << row << ": zlib's header";
        EXPECT_EQ(one, Deflated(content, level, block, &two)) << row << ", 2 threads";
        EXPECT_EQ(one, Deflated(content, level, block, &four)) << row << ", 4 threads";
      }
    }
  }
}

TEST(BlockDeflate, OneBlockIsZlibsOwnStream) {
  constexpr std::size_t kBlock = 40000;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{777}, kBlock}) {
    const Bytes content = MixedContent(size, 5);
    for (int level = 0; level <= 9; ++level)
      EXPECT_EQ(test::ZlibCompress(content, level), Deflated(content, level, kBlock))
          << "size " << size << ", level " << level;
  }
}

TEST(BlockDeflate, BlocksReachBackIntoTheContentBeforeThem) {
  constexpr std::size_t kBlock = 20000;
  const Bytes noise = test::Noise(kBlock, 7);
  Bytes content;
  for (int i = 0; i < 6; ++i) test::Append(content, noise);
  DeflatePool two(2);
  // Each block after the first repeats the one before it, which is its dictionary; on
  // its own it would not compress at all.
  for (int level = 1; level <= 9; ++level) {
    const Bytes out = Deflated(content, level, kBlock, &two);
    EXPECT_LT(out.size(), kBlock + kBlock / 10) << "level " << level;
    EXPECT_EQ(content, test::ZlibInflate(out)) << "level " << level;
  }
}

TEST(BlockDeflate, RefusesBadArguments) {
  const Bytes content(10, 'x');
  Bytes out;
  VectorSink sink(out);
  EXPECT_THROW(BlockDeflate(MemorySource(content), -1, 1000, sink), std::invalid_argument);
  EXPECT_THROW(BlockDeflate(MemorySource(content), 10, 1000, sink), std::invalid_argument);
  EXPECT_THROW(BlockDeflate(MemorySource(content), 9, 0, sink), std::invalid_argument);
  EXPECT_THROW(DeflatePool(0), std::invalid_argument);
}

// Counts the blocks read, and checks at each block written how many are in flight.
class InFlightCheck : public ByteSource, public ByteSink {
 public:
  InFlightCheck(const Bytes& content, std::size_t limit) : content_(content), limit_(limit) {}
  std::uint64_t Size() const override { return content_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    MemorySource(content_).ReadAt(offset, out);
    ++reads_;
  }
  void Write(std::span<const std::uint8_t>) override {
    // The first write is the header; each after it one block (the last one the Adler-32).
    if (writes_++ == 0) return;
    EXPECT_LE(reads_ - (writes_ - 2), limit_) << "at block " << writes_ - 1;
  }

 private:
  const Bytes& content_;
  const std::size_t limit_;
  mutable std::size_t reads_ = 0;
  std::size_t writes_ = 0;
};

TEST(BlockDeflate, KeepsAFewBlocksInFlightPerThread) {
  const Bytes content = MixedContent(300 * 100, 3);
  for (const unsigned threads : {1u, 2u, 4u}) {
    DeflatePool pool(threads);
    // The blocks in flight, the one being written, and the one just read.
    InFlightCheck check(content, kBlocksInFlightPerThread * threads + 1);
    BlockDeflate(check, 6, 100, check, &pool);
  }
}

// A sink that fails at its `fail_at`th write.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int fail_at) : left_(fail_at) {}
  void Write(std::span<const std::uint8_t>) override {
    if (--left_ == 0) throw std::runtime_error("disk full");
  }

 private:
  int left_;
};

// A source that fails past `good` bytes, as a file that shrank.
class ShrinkingSource : public ByteSource {
 public:
  ShrinkingSource(const Bytes& content, std::uint64_t good) : content_(content), good_(good) {}
  std::uint64_t Size() const override { return content_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > good_) throw std::runtime_error("file changed");
    MemorySource(content_).ReadAt(offset, out);
  }

 private:
  const Bytes& content_;
  std::uint64_t good_;
};

TEST(BlockDeflate, AFailureStopsTheStreamAndLeavesThePoolUsable) {
  const Bytes content = MixedContent(100 * 1000, 4);
  DeflatePool pool(2);
  const auto message_of = [](auto run) {
    try {
      run();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ("disk full", message_of([&] {
              FailingSink sink(5);
              BlockDeflate(MemorySource(content), 9, 1000, sink, &pool);
            }));
  EXPECT_EQ("file changed", message_of([&] {
              Bytes out;
              VectorSink sink(out);
              BlockDeflate(ShrinkingSource(content, 20500), 9, 1000, sink, &pool);
            }));
  EXPECT_EQ("stopped", message_of([&] {
              Bytes out;
              VectorSink sink(out);
              std::uint64_t taken = 0;
              BlockDeflate(MemorySource(content), 9, 1000, sink, &pool, [&](std::uint64_t bytes) {
                if ((taken += bytes) > 30000) throw std::runtime_error("stopped");
              });
            }));
  EXPECT_EQ(Deflated(content, 9, 1000), Deflated(content, 9, 1000, &pool));
}

TEST(BlockDeflate, StreamsOnSeveralThreadsShareOnePool) {
  DeflatePool pool(2);
  std::vector<Bytes> contents, outs(3);
  for (std::uint32_t i = 0; i < outs.size(); ++i)
    contents.push_back(MixedContent(60000 + 999 * i, 10 + i));
  {
    std::vector<std::jthread> streams;
    for (std::size_t i = 0; i < outs.size(); ++i)
      streams.emplace_back(
          [&, i] { outs[i] = Deflated(contents[i], 9 - static_cast<int>(i), 1000, &pool); });
  }
  for (std::size_t i = 0; i < outs.size(); ++i)
    EXPECT_EQ(Deflated(contents[i], 9 - static_cast<int>(i), 1000), outs[i]) << "stream " << i;
}

TEST(CompressEntry, DeflatesInBlocksFromTheLayoutsMinimumSize) {
  const BlockLayout layout{1000, 5000};
  DeflatePool pool(2);
  for (const std::size_t size : {std::size_t{4999}, std::size_t{5000}, std::size_t{12345}}) {
    const Bytes content = MixedContent(size, 9);
    Bytes out;
    VectorSink sink(out);
    EXPECT_EQ(out.size(), CompressEntry(MemorySource(content), 9, sink, {}, layout, &pool));
    const Bytes expected =
        size < layout.min_entry_size ? test::ZlibCompress(content, 9) : Deflated(content, 9, 1000);
    EXPECT_EQ(expected, out) << "size " << size;
  }
}

}  // namespace
}  // namespace addon
