// CompressEntries: the streams are the same on any number of threads and inflate back,
// one job is zlib's own stream, blocks reach back into the content before them, few jobs
// are in flight, the first failure in list order is the one thrown, and a progress
// callback that throws stops the run.
#include "packing/compress_entries.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/package_builder.h"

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

// What CompressEntries put out: each entry's name, its stream, whether it was ended. It
// fails at its `fail_at`th write when that is not 0.
class RecordedOutput : public EntryOutput, public ByteSink {
 public:
  struct Entry {
    std::string name;
    Bytes stream;
    bool ended = false;
  };

  explicit RecordedOutput(int fail_at = 0) : writes_left_(fail_at) {}

  void BeginEntry(const std::string& entry_name) override { entries.push_back({entry_name, {}}); }
  ByteSink& EntrySink() override { return *this; }
  void EndEntry() override { entries.back().ended = true; }
  void Write(std::span<const std::uint8_t> bytes) override {
    if (--writes_left_ == 0) throw std::runtime_error("disk full");
    test::Append(entries.back().stream, bytes);
  }

  std::vector<std::string> Ended() const {
    std::vector<std::string> names;
    for (const Entry& e : entries)
      if (e.ended) names.push_back(e.name);
    return names;
  }

  std::vector<Entry> entries;

 private:
  int writes_left_;
};

// Every entry's stream, after checking that each was begun and ended in list order.
std::vector<Bytes> Streams(const MemoryFiles& files, const CompressionSettings& settings) {
  RecordedOutput out;
  CompressEntries(MemoryEntries(files), settings, out);
  std::vector<Bytes> streams;
  EXPECT_EQ(files.size(), out.entries.size());
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    EXPECT_EQ(files[i].first, out.entries[i].name);
    EXPECT_TRUE(out.entries[i].ended) << out.entries[i].name;
    streams.push_back(out.entries[i].stream);
  }
  return streams;
}

TEST(CompressEntries, SameStreamsOnAnyThreadCountAndTheyInflateBack) {
  // 1 and 1000: blocks shorter than the 32 KiB window, whose dictionary spans several.
  for (const std::size_t block : {std::size_t{1}, std::size_t{1000}, std::size_t{33000}}) {
    // Entries from 2 blocks on are cut into blocks, the shorter ones stay whole.
    const BlockLayout layout{block, 2 * block};
    MemoryFiles files;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 2 * block, 5 * block + 3})
      files.push_back({"size " + std::to_string(size),
                       MixedContent(size, static_cast<std::uint32_t>(size + block))});
    for (int level = 0; level <= 9; ++level) {
      const std::string row = "block " + std::to_string(block) + ", level " + std::to_string(level);
      const std::vector<Bytes> one = Streams(files, {level, 1, layout});
      ASSERT_EQ(files.size(), one.size()) << row;
      for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].second, test::ZlibInflate(one[i])) << row << ", " << files[i].first;
        const Bytes zlib = test::ZlibCompress(files[i].second, level);
        EXPECT_EQ(Bytes(zlib.begin(), zlib.begin() + 2), Bytes(one[i].begin(), one[i].begin() + 2))
            << row << ", " << files[i].first << ": zlib's header";
      }
      for (const unsigned threads : {2u, 7u})
        EXPECT_EQ(one, Streams(files, {level, threads, layout}))
            << row << ", " << threads << " threads";
    }
  }
}

TEST(CompressEntries, OneJobIsZlibsOwnStream) {
  const struct {
    const char* label;
    BlockLayout layout;
    bool whole;
  } kRows[] = {
      {"a whole entry", {}, true},
      {"a single block", {200000, 0}, false},
  };
  for (const auto& row : kRows) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{777},
                                   std::size_t{50000}, std::size_t{200000}}) {
      const MemoryFiles files = {{"a", MixedContent(size, 5)}};
      for (int level = 0; level <= 9; ++level) {
        // At level 0 a whole entry's stored blocks end where deflate's calls on its 64 KiB
        // pieces end them, not where compress2's single call does, once there is more than
        // a little (WritePackage's recorded bytes hold those).
        if (row.whole && level == 0 && size > 777) continue;
        EXPECT_EQ(test::ZlibCompress(files[0].second, level),
                  Streams(files, {level, 2, row.layout})[0])
            << row.label << ", size " << size << ", level " << level;
      }
    }
  }
}

TEST(CompressEntries, BlocksReachBackIntoTheContentBeforeThem) {
  constexpr std::size_t kRepeated = 20000;
  const Bytes noise = test::Noise(kRepeated, 7);
  Bytes content;
  for (int i = 0; i < 6; ++i) test::Append(content, noise);
  // Each block after the first 20000 bytes repeats content that far back, which its
  // dictionary holds (for blocks of 1000 bytes, a dictionary spanning many blocks); on its
  // own it would not compress at all, and the stream would be longer than the content.
  for (const std::size_t block : {kRepeated, std::size_t{1000}}) {
    for (int level = 1; level <= 9; ++level) {
      const Bytes out = Streams({{"a", content}}, {level, 2, {block, 0}})[0];
      EXPECT_LT(out.size(), content.size() / 4) << "block " << block << ", level " << level;
      EXPECT_EQ(content, test::ZlibInflate(out)) << "block " << block << ", level " << level;
    }
  }
}

TEST(CompressEntries, RefusesSettingsOutOfRangeBeforeReadingAnything) {
  const struct {
    CompressionSettings settings;
    std::string error;
  } kRows[] = {
      {{-1, 1, {}}, "compression level -1 is not between 0 and 9"},
      {{10, 1, {}}, "compression level 10 is not between 0 and 9"},
      {{9, 0, {}}, "compressing needs at least one thread"},
      {{9, 1, {0, 0}}, "block size 0 is out of range"},
      {{9, 1, {(std::size_t{1} << 30) + 1, 0}}, "block size 1073741825 is out of range"},
  };
  for (const auto& row : kRows) {
    bool opened = false;
    const std::vector<EntrySource> entries = {{"a", [&]() -> std::unique_ptr<ByteSource> {
                                                 opened = true;
                                                 throw std::runtime_error("opened");
                                               }}};
    RecordedOutput out;
    try {
      CompressEntries(entries, row.settings, out);
      ADD_FAILURE() << row.error << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(row.error, e.what());
    }
    EXPECT_FALSE(opened) << row.error;
    EXPECT_TRUE(out.entries.empty()) << row.error;
  }
}

// A source that fails past `good` bytes, as a file that shrank, and counts the bytes read
// from it into `read` (when given).
class WatchedSource : public ByteSource {
 public:
  WatchedSource(const Bytes& content, std::uint64_t good, std::uint64_t* read = nullptr)
      : content_(content), good_(good), read_(read) {}
  std::uint64_t Size() const override { return content_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > good_) throw std::runtime_error("file changed");
    MemorySource(content_).ReadAt(offset, out);
    if (read_ != nullptr) *read_ += out.size();
  }

 private:
  const Bytes& content_;
  std::uint64_t good_;
  std::uint64_t* read_;
};

// Counts the blocks read, and checks at each block written how many are in flight.
class InFlightCheck : public EntryOutput, public ByteSink {
 public:
  InFlightCheck(const Bytes& content, std::size_t limit) : content_(content), limit_(limit) {}

  std::vector<EntrySource> Entry() {
    return {{"a", [this] { return std::make_unique<Source>(*this); }}};
  }

  void BeginEntry(const std::string&) override {}
  ByteSink& EntrySink() override { return *this; }
  void EndEntry() override {}
  void Write(std::span<const std::uint8_t>) override {
    // The first write is the header; each after it one block (the last one the Adler-32).
    if (writes_++ == 0) return;
    EXPECT_LE(reads_ - (writes_ - 2), limit_) << "at block " << writes_ - 1;
  }

 private:
  class Source : public ByteSource {
   public:
    explicit Source(InFlightCheck& check) : check_(check) {}
    std::uint64_t Size() const override { return check_.content_.size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
      MemorySource(check_.content_).ReadAt(offset, out);
      ++check_.reads_;
    }

   private:
    InFlightCheck& check_;
  };

  const Bytes& content_;
  const std::size_t limit_;
  std::size_t reads_ = 0;
  std::size_t writes_ = 0;
};

TEST(CompressEntries, KeepsAFewJobsInFlightPerThread) {
  const Bytes content = MixedContent(300 * 100, 3);
  for (const unsigned threads : {1u, 2u, 7u}) {
    // The jobs in flight, and the one just read.
    InFlightCheck check(content, kBlocksInFlightPerThread * threads + 1);
    CompressEntries(check.Entry(), {6, threads, {100, 0}}, check);
  }
}

// Whole entries read ahead: at each entry put out, checks how much content is in flight.
class ContentInFlightCheck : public EntryOutput, public ByteSink {
 public:
  ContentInFlightCheck(const MemoryFiles& files, std::uint64_t limit)
      : files_(files), limit_(limit) {}

  std::vector<EntrySource> Entries() {
    std::vector<EntrySource> entries;
    for (const auto& [name, content] : files_)
      entries.push_back({name, [this, &bytes = content] {
                           return std::make_unique<WatchedSource>(bytes, UINT64_MAX, &read_);
                         }});
    return entries;
  }

  void BeginEntry(const std::string&) override {}
  ByteSink& EntrySink() override { return *this; }
  void Write(std::span<const std::uint8_t>) override {}
  void EndEntry() override {
    // The entry just put out is still counted in flight.
    EXPECT_LE(read_ - written_, limit_) << "at entry " << ended_;
    written_ += files_[ended_++].second.size();
  }

 private:
  const MemoryFiles& files_;
  const std::uint64_t limit_;
  std::uint64_t read_ = 0, written_ = 0;
  std::size_t ended_ = 0;
};

TEST(CompressEntries, KeepsLittleContentInFlightPerThread) {
  // Whole entries just below the block threshold: more of them than the content in flight
  // holds, fewer than the jobs in flight could.
  constexpr std::size_t kEntry = 900000;
  MemoryFiles files;
  for (std::uint32_t i = 0; i < 4 * kBlocksInFlightPerThread + 4; ++i)
    files.push_back({"f" + std::to_string(i), test::PatternBytes(kEntry, i)});
  for (const unsigned threads : {1u, 2u}) {
    // The content in flight, and the one entry read past it.
    ContentInFlightCheck check(files, kContentInFlightPerThread * threads + kEntry);
    CompressEntries(check.Entries(), {1, threads, {}}, check);
  }
}

// Reading ahead stops at a fixed amount of content past 16 threads, whatever their number.
TEST(CompressEntries, InFlightLimitsStopGrowingPastSixteenThreads) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const struct {
    unsigned threads;
    std::size_t jobs;
    std::uint64_t content;
  } rows[] = {
      {1, 5, 2 * kMiB},      {2, 9, 4 * kMiB},      {16, 65, 32 * kMiB},   {17, 69, 32 * kMiB},
      {63, 253, 32 * kMiB},  {64, 257, 32 * kMiB},  {65, 257, 32 * kMiB},  {256, 257, 32 * kMiB},
  };
  for (const auto& row : rows) {
    const InFlightLimits limits = InFlightLimitsFor(row.threads);
    EXPECT_EQ(row.jobs, limits.jobs) << row.threads << " threads";
    EXPECT_EQ(row.content, limits.content) << row.threads << " threads";
  }
}

// Many threads: the content in flight stays within the fixed bound, not twice an entry's
// threshold per thread.
TEST(CompressEntries, KeepsContentInFlightBoundedForManyThreads) {
  constexpr std::size_t kEntry = 900000;
  constexpr unsigned kThreads = 64;
  static_assert(kContentInFlightPerThread * kThreads > 2 * kMaxContentInFlight);
  MemoryFiles files;
  for (std::uint32_t i = 0; i < kMaxContentInFlight / kEntry + 8; ++i)
    files.push_back({"f" + std::to_string(i), test::PatternBytes(kEntry, i)});
  ContentInFlightCheck check(files, kMaxContentInFlight + kEntry);
  CompressEntries(check.Entries(), {1, kThreads, {}}, check);
}

// An entry of the failure table: its content, and how it fails (if it does).
struct EntryRow {
  std::string name;
  std::size_t size;
  enum { kReads, kCannotOpen, kShrinks } kind = kReads;
};

std::vector<EntrySource> FailingEntries(const std::vector<EntryRow>& rows,
                                        std::vector<Bytes>& contents) {
  std::vector<EntrySource> entries;
  for (const EntryRow& row : rows) {
    contents.push_back(MixedContent(row.size, static_cast<std::uint32_t>(row.size)));
    const Bytes& content = contents.back();
    entries.push_back({row.name, [&content, row]() -> std::unique_ptr<ByteSource> {
                         if (row.kind == EntryRow::kCannotOpen)
                           throw std::runtime_error("cannot open " + row.name);
                         const std::uint64_t good =
                             row.kind == EntryRow::kShrinks ? content.size() / 2 : content.size();
                         return std::make_unique<WatchedSource>(content, good);
                       }});
  }
  return entries;
}

TEST(CompressEntries, ThrowsTheFirstFailureInListOrder) {
  const struct {
    const char* label;
    std::vector<EntryRow> entries;
    int fail_at_write;  // 0: the output never fails
    std::string error;
    std::vector<std::string> ended;  // the entries put out whole before it
  } kRows[] = {
      {"an entry that cannot be opened, after one read in full",
       {{"big", 100 * 1000}, {"b", 10, EntryRow::kCannotOpen}, {"c", 10}},
       0,
       "cannot open b",
       {"big"}},
      // With 3 blocks, the entry after it is met while the first is still in flight: its
      // failure comes first in time, and yet the earlier one is thrown.
      {"a write failing in the first entry, before a later entry that cannot be opened",
       {{"small", 3 * 1000}, {"b", 10, EntryRow::kCannotOpen}},
       3,
       "disk full",
       {}},
      {"a read failing in the middle of an entry",
       {{"a", 500}, {"big", 50 * 1000, EntryRow::kShrinks}, {"c", 10}},
       0,
       "file changed",
       {"a"}},
      {"the earlier of two failing entries",
       {{"a", 10}, {"big", 50 * 1000, EntryRow::kShrinks}, {"b", 10, EntryRow::kCannotOpen}},
       0,
       "file changed",
       {"a"}},
  };
  for (const auto& row : kRows) {
    for (const unsigned threads : {1u, 2u, 7u}) {
      std::vector<Bytes> contents;
      contents.reserve(row.entries.size());
      const std::vector<EntrySource> entries = FailingEntries(row.entries, contents);
      RecordedOutput out(row.fail_at_write);
      try {
        CompressEntries(entries, {9, threads, {1000, 2000}}, out);
        ADD_FAILURE() << row.label << ", " << threads << " threads: no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(row.error, e.what()) << row.label << ", " << threads << " threads";
      }
      EXPECT_EQ(row.ended, out.Ended()) << row.label << ", " << threads << " threads";
    }
  }
}

// What a progress callback throws to stop the run.
struct Stop {};

TEST(CompressEntries, AProgressCallbackThatThrowsStopsTheRunAtOnce) {
  const MemoryFiles files = {{"a", MixedContent(500, 1)}, {"big", MixedContent(300 * 1000, 2)}};
  for (const unsigned threads : {1u, 2u, 7u}) {
    std::uint64_t big_read = 0;
    bool last_opened = false;
    const std::vector<EntrySource> entries = {
        {"a", [&] { return std::make_unique<MemorySource>(files[0].second); }},
        {"big",
         [&] { return std::make_unique<WatchedSource>(files[1].second, UINT64_MAX, &big_read); }},
        {"last", [&]() -> std::unique_ptr<ByteSource> {
           last_opened = true;
           return std::make_unique<MemorySource>(files[0].second);
         }}};
    RecordedOutput out;
    std::size_t files_total = 0;
    // Stops once the first entry is out, which is reported at once.
    const ProgressCallback stop_after_first = [&](const WriteProgress& p) {
      files_total = p.files_total;
      if (p.files_done >= 1) throw Stop{};
    };
    EXPECT_THROW(CompressEntries(entries, {9, threads, {1000, 5000}}, out, stop_after_first), Stop)
        << threads << " threads";
    EXPECT_EQ(3u, files_total);
    EXPECT_EQ(std::vector<std::string>{"a"}, out.Ended()) << threads << " threads";
    // No more of the large entry was read than the jobs in flight hold.
    EXPECT_LE(big_read, (kBlocksInFlightPerThread * threads + 1) * 1000) << threads << " threads";
    EXPECT_FALSE(last_opened) << threads << " threads";
  }
}

}  // namespace
}  // namespace addon
