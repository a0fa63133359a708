// PackageWriter and BuildPackage: the exact layout written, the padding to a multiple of 8,
// the checks, the 2 GiB limit and the early stop of an entry that cannot fit.
#include "packing/package_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "package/package_reader.h"
#include "tests/support/verified_listing.h"
#include "tests/support/bytes.h"
#include "tests/support/package_builder.h"
#include "tests/support/memory_spool.h"
#include "tests/support/sinks.h"

namespace addon {
namespace {

using test::Bytes;
using Files = std::vector<std::pair<std::string, Bytes>>;

// The DataOffset here matches no stub used in these tests, so a writer that copied it instead of
// storing the stub's own size would fail the layout test.
const PackageTrailer kTrailer{"My Addon", "1.2", "add", "free", 12345 /* ignored */};

// Copies the range [at, at + size). The iterators are not checked, so the caller must keep that
// range inside bytes.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

TEST(BuildPackage, LaysOutStubListEntriesAndTrailer) {
  const Bytes stub = test::PatternBytes(397, 4);
  const Files files = {{"a.txt", test::PatternBytes(11719, 1)},
                       {"sub\\b.bin", test::PatternBytes(16046, 2)}};
  const Bytes file = BuildPackage(stub, kTrailer, files);

  // The expected streams are compared byte for byte, so level 9 here has to agree with the level
  // BuildPackage uses when none is passed.
  const Bytes stream_a = test::ZlibCompress(files[0].second, 9);
  const Bytes stream_b = test::ZlibCompress(files[1].second, 9);
  // Each line gives the size of the compressed stream, not of the original file, and the lines
  // stand in the order of the streams that follow.
  const std::string list = "a.txt|" + std::to_string(stream_a.size()) + "\r\nsub\\b.bin|" +
                           std::to_string(stream_b.size()) + "\r\n";

  std::size_t at = 0;
  EXPECT_EQ(stub, Slice(file, at, stub.size()));
  at += stub.size();
  EXPECT_EQ(static_cast<std::int32_t>(list.size()), test::Int32At(file, at));
  at += 4;
  EXPECT_EQ(list, test::ToText(Slice(file, at, list.size())));
  at += list.size();
  EXPECT_EQ(stream_a, Slice(file, at, stream_a.size()));
  at += stream_a.size();
  EXPECT_EQ(stream_b, Slice(file, at, stream_b.size()));
  at += stream_b.size();
  // The outer % 8 turns a result of 8 into 0 when the file already ends on a multiple of 8. With
  // at = 4 and a trailer of 1037 bytes, the sum 1041 leaves remainder 1, so 7 zero bytes are
  // needed.
  const std::size_t padding = (8 - (at + kTrailerSize) % 8) % 8;
  // This has to stop the test on a mismatch, because the two slices below rely on the file
  // reaching exactly this far.
  ASSERT_EQ(at + padding + kTrailerSize, file.size());
  EXPECT_EQ(Bytes(padding, 0), Slice(file, at, padding));
  at += padding;
  const Bytes trailer_bytes = Slice(file, at, kTrailerSize);
  const auto trailer = DecodeTrailer(trailer_bytes);
  ASSERT_TRUE(trailer.has_value());
  EXPECT_EQ("My Addon", trailer->Name);
  EXPECT_EQ("1.2", trailer->Version);
  EXPECT_EQ("add", trailer->Kind);
  EXPECT_EQ("free", trailer->Folder);
  EXPECT_EQ(397, trailer->DataOffset);
  // Comparing the encoded form as well covers trailer bytes that the decoded fields need not
  // reveal, such as those after a short string.
  PackageTrailer expected = kTrailer;
  expected.DataOffset = 397;
  const auto encoded = EncodeTrailer(expected);
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), trailer_bytes.begin()));
}

TEST(BuildPackage, PadsTheFileToAMultipleOf8BeforeTheTrailer) {
  // Each stub length leaves another remainder, so every padding from 0 to 7 bytes is written.
  const Files files = {{"a.txt", test::PatternBytes(100, 1)}};
  std::set<std::size_t> paddings;
  for (std::size_t stub_size = 0; stub_size < 8; ++stub_size) {
    const Bytes file = BuildPackage(test::PatternBytes(stub_size, 3), kTrailer, files);
    EXPECT_EQ(0u, file.size() % 8) << "stub of " << stub_size << " bytes";
    const PackageListing listing = test::VerifiedListing(MemorySource(file));
    // Offset counts from the start of the file, stub included, so this is where the last stream
    // stops and the padding begins.
    const std::size_t entries_end = listing.entries[0].Offset + listing.entries[0].EntrySize;
    const std::size_t padding = file.size() - kTrailerSize - entries_end;
    EXPECT_EQ(Bytes(padding, 0), Slice(file, entries_end, padding)) << "stub of " << stub_size << " bytes";
    paddings.insert(padding);
  }
  // A set drops duplicates, so finding all eight values from eight stubs proves that no two shared
  // a padding and that none was padded by a full 8 bytes.
  EXPECT_EQ((std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}), paddings);
}

TEST(BuildPackage, OutputVerifiesAndListsAtEveryLevel) {
  const Files files = {
      {"a.txt", test::PatternBytes(30000, 1)}, {"empty", {}}, {"d\\e\\f.bin", Bytes(70000, 0)}};
  // Level 0 stores the data uncompressed, so streams may be larger than their files there; the
  // empty entry and the long run of zeros cover the other extremes.
  for (int level = 0; level <= 9; ++level) {
    const Bytes file = BuildPackage(Bytes(1000, 'S'), kTrailer, files, level);
    const MemorySource source(file);
    const auto problem = test::VerifyError(source);
    EXPECT_EQ(std::nullopt, problem) << "level " << level << ": " << problem.value_or("");
    const PackageListing listing = test::VerifiedListing(source);
    // The loop below indexes the listing by the positions in files, so a differing count must end
    // the test first.
    ASSERT_EQ(files.size(), listing.entries.size()) << "level " << level;
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].first, listing.entries[i].EntryName)
          << "level " << level << " entry " << i;
      EXPECT_EQ(files[i].second.size(), listing.entries[i].InflatedSize)
          << "level " << level << " entry " << i;
      // EntrySize is the compressed length and InflatedSize the original one. The slice must
      // therefore be one complete zlib stream that inflates to the input.
      const Bytes stream = Slice(file, listing.entries[i].Offset,
                                 static_cast<std::size_t>(listing.entries[i].EntrySize));
      EXPECT_EQ(files[i].second, test::ZlibInflate(stream)) << "level " << level << " entry " << i;
    }
  }
}

TEST(BuildPackage, SameInputSameBytes) {
  const Files files = {{"a", test::PatternBytes(5000, 1)}, {"b", test::PatternBytes(7000, 2)}};
  EXPECT_EQ(BuildPackage(Bytes(10, 'S'), kTrailer, files),
            BuildPackage(Bytes(10, 'S'), kTrailer, files));
}

TEST(BuildPackage, WritesRefusedNamesForTestsOfTheInstaller) {
  const Files files = {{"..\\evil", Bytes{1, 2, 3}}};
  PackageTrailer trailer = kTrailer;
  trailer.Folder = "C:\\x";
  const Bytes file = BuildPackage({}, trailer, files);
  // The folder and the entry name are both unfit, and the folder is the problem reported.
  // BuildPackage itself wrote them without complaint, unlike the checked writer below.
  EXPECT_EQ("Folder \"C:\\x\" begins with a drive", test::VerifyError(MemorySource(file)));

  const Bytes no_entries = BuildPackage({}, kTrailer, {});
  EXPECT_EQ(0, test::Int32At(no_entries, 0));
  EXPECT_EQ(1048u, no_entries.size());  // 4 + 1037, padded to a multiple of 8
}

TEST(BuildPackage, RefusesWhatTheFormatCannotCarry) {
  PackageTrailer long_name = kTrailer;
  // One byte over the 255 that the longest field may hold; this limit and the level range bind
  // BuildPackage too, though it lets unfit names through.
  long_name.Name = std::string(256, 'n');
  EXPECT_THROW(BuildPackage({}, long_name, {{"a", {}}}), std::invalid_argument);
  EXPECT_THROW(BuildPackage({}, kTrailer, {{"a", {}}}, 10), std::invalid_argument);
}

// The checked writer, fed by the compression pipeline as the packer feeds it.
std::string CheckedWriterError(const PackageTrailer& trailer, const Files& files, int level = 9) {
  const Bytes stub(10, 'S');
  const MemorySource stub_source(stub);
  MemorySpool spool;
  try {
    // Construction, compression and Finish share one try block, so a row fixes the message of a
    // refusal but not the step that raises it. Other exception types escape and fail the test.
    PackageWriter writer(stub_source, trailer, spool);
    CompressEntries(MemoryEntries(files), {level, 1, {}}, writer);
    Bytes out;
    VectorSink sink(out);
    writer.Finish(sink);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(PackageWriter, RefusesUnfitInput) {
  // Changes a copy of kTrailer, so a row differs from the accepted trailer only in the field it
  // names.
  auto trailer_with = [](auto change) {
    PackageTrailer t = kTrailer;
    change(t);
    return t;
  };
  struct Row {
    const char* label;
    PackageTrailer trailer;
    Files files;
    int level;
    std::string error;
  };
  // The first row is the control: the same input with nothing changed is accepted, so each later
  // refusal comes from the one thing its row alters.
  const Row rows[] = {
      {"fit input", kTrailer, {{"a", {1}}}, 9, "(accepted)"},
      {"name with '..'",
       kTrailer,
       {{"a\\..\\b", {1}}},
       9,
       "EntryName \"a\\..\\b\" has a '..' level"},
      {"name with '|'", kTrailer, {{"a|b", {1}}}, 9, "EntryName \"a|b\" holds a '|'"},
      {"empty name", kTrailer, {{"", {1}}}, 9, "EntryName \"\" is empty"},
      {"Folder with a leading separator",
       trailer_with([](PackageTrailer& t) { t.Folder = "\\x"; }),
       {{"a", {1}}},
       9,
       "Folder \"\\x\" begins with a separator"},
      {"Version of 256 bytes",
       trailer_with([](PackageTrailer& t) { t.Version = std::string(256, 'v'); }),
       {{"a", {1}}},
       9,
       "Version is longer than 255 bytes"},
      {"no entries", kTrailer, {}, 9, "a package holds at least one entry"},
      {"level 10", kTrailer, {{"a", {1}}}, 10, "compression level 10 is not between 0 and 9"},
      {"level -1", kTrailer, {{"a", {1}}}, -1, "compression level -1 is not between 0 and 9"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.error, CheckedWriterError(row.trailer, row.files, row.level)) << row.label;
}

// A stub of any size that is never read in full: only its size matters here.
class HugeStub : public ByteSource {
 public:
  explicit HugeStub(std::uint64_t size) : size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // Zeros are returned for whatever offset is asked, so a stub of nearly 2 GiB takes up no memory.
  void ReadAt(std::uint64_t, std::span<std::uint8_t> out) const override {
    std::fill(out.begin(), out.end(), 0);
  }

 private:
  std::uint64_t size_;
};

// Bytes of the finished file with no entries: stub, ListLength, trailer.
constexpr std::uint64_t kFixedBytes = 4 + kTrailerSize;
// This is 2^31 - 8. One byte more would be padded up to 2^31, which a signed 32-bit offset cannot
// hold.
constexpr std::uint64_t kLimit = 0x7FFFFFF8;  // largest allowed file size: a multiple of 8 below 2^31

TEST(PackageWriter, StubLeavingNoRoomIsRefused) {
  MemorySpool spool;
  // With this stub the fixed parts alone end exactly at the limit, so construction succeeds
  // although no entry could be added; one more byte is refused at once.
  EXPECT_NO_THROW(PackageWriter(HugeStub(kLimit - kFixedBytes), kTrailer, spool));
  EXPECT_THROW(PackageWriter(HugeStub(kLimit - kFixedBytes + 1), kTrailer, spool),
               PackageTooLarge);
}

TEST(PackageWriter, FileMayNotReach2GiB) {
  const Bytes one_byte = {'x'};
  const std::uint64_t stream_size = test::ZlibCompress(one_byte).size();  // 9 bytes
  const std::uint64_t line_size = std::string("a|9\r\n").size();
  // Room for exactly the list line and the stream: accepted, and the file ends at the limit.
  {
    const HugeStub stub(kLimit - kFixedBytes - line_size - stream_size);
    MemorySpool spool;
    PackageWriter writer(stub, kTrailer, spool);
    CompressEntries(MemoryEntries({{"a", one_byte}}), {}, writer);
    // FileSize already counts the trailer and padding before Finish has been called.
    EXPECT_EQ(kLimit, writer.FileSize());
  }
  // One byte less room: refused while compressing.
  {
    const HugeStub stub(kLimit - kFixedBytes - line_size - stream_size + 1);
    MemorySpool spool;
    PackageWriter writer(stub, kTrailer, spool);
    EXPECT_THROW(CompressEntries(MemoryEntries({{"a", one_byte}}), {}, writer), PackageTooLarge);
  }
  // A name alone that does not fit is refused before any of the entry's bytes.
  {
    // Only 20 bytes remain for list and streams together, fewer than the 30 of the name.
    const HugeStub stub(kLimit - kFixedBytes - 20);
    MemorySpool spool;
    PackageWriter writer(stub, kTrailer, spool);
    EXPECT_THROW(CompressEntries(MemoryEntries({{std::string(30, 'n'), one_byte}}), {}, writer),
                 PackageTooLarge);
  }
}

// Counts the bytes read from `content`.
class CountedSource : public ByteSource {
 public:
  // Both references are kept, so the content and the counter must outlive the source.
  CountedSource(const Bytes& content, std::uint64_t& read) : content_(content), read_(read) {}
  std::uint64_t Size() const override { return content_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    MemorySource(content_).ReadAt(offset, out);
    // Counts after the read, so one that throws adds nothing, while reading the same range twice
    // counts twice.
    read_ += out.size();
  }

 private:
  const Bytes& content_;
  std::uint64_t& read_;
};

// An entry that cannot fit stops as soon as its bytes written reach the limit: no more of
// it is read than the jobs in flight hold, and no later entry is opened.
TEST(PackageWriter, AnEntryThatCannotFitStopsAtTheLimit) {
  // Noise keeps the compressed size close to the size read, which lets the bytes read stand for
  // the bytes written in the bound below.
  const Bytes noise = test::Noise(200 * 1000, 5);  // 200 blocks that do not compress
  constexpr std::uint64_t kRoom = 20 * 1000;
  for (const unsigned threads : {1u, 2u, 7u}) {
    const HugeStub stub(kLimit - kFixedBytes - kRoom);
    MemorySpool spool;
    PackageWriter writer(stub, kTrailer, spool);
    std::uint64_t read = 0;
    bool next_opened = false;
    // The sources are made only when these functions are called, which is how the test can tell
    // whether the second entry was ever opened.
    const std::vector<EntrySource> entries = {
        {"big", [&] { return std::make_unique<CountedSource>(noise, read); }},
        {"next", [&] {
           next_opened = true;
           return std::make_unique<MemorySource>(noise);
         }}};
    try {
      CompressEntries(entries, {1, threads, {1000, 0}}, writer);
      ADD_FAILURE() << threads << " threads: no failure";
    } catch (const PackageTooLarge& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("with entry \"big\" it would have"))
          << e.what();
    }
    // The bound is the room itself, the blocks in flight for all threads and one block more, at
    // 1000 bytes each. Reading the entry to its end would give 200000 instead.
    EXPECT_LE(read, kRoom + (kBlocksInFlightPerThread * threads + 1) * 1000)
        << threads << " threads";
    EXPECT_FALSE(next_opened) << threads << " threads";
  }
}

}  // namespace
}  // namespace addon
