// CheckPackage: packages put together part by part, one broken rule of the layout per
// row, each named by its own message, offset and kind. (The rules of names are the
// review's: package_review_test.)
#include "package/package_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/raw_package.h"
#include "tests/support/verified_listing.h"

namespace addon {
namespace {

using test::Bytes;
using test::RawPackage;
using test::SamplePackage;
using test::SamplePackageWith;
using namespace std::string_literals;

// Builds whole packages in memory, damages them in one place, and holds what CheckPackage reports
// against messages and offsets worked out from the same parts. One table of broken packages serves
// two tests: the first compares message, kind and offset, the second shows that no two rows share
// a message. Another table holds unusual but readable packages that must give no problem. The
// remaining tests look at the listing, at how much of it survives a problem, and at files with
// changed or missing bytes. The offset helpers assume the sample's layout and must change with it.
const test::SampleEntry& kA = test::SampleEntryA();
const test::SampleEntry& kB = test::SampleEntryB();
// Must stay below kA and kB: objects at namespace scope in one file are initialised in the order
// they are written. The text is name, '|' and size without a line end, so that a test can add the
// line ends it wants.
const std::string kLine1 = kA.Line();
const std::string kLine2 = kB.Line();

// The sample's stub is 100 bytes long, and the four-byte list length follows it; the list text
// then starts at 100 + 4.
constexpr std::uint64_t kListLengthAt = 100;
constexpr std::uint64_t kListAt = 104;

// Offsets in a package made from SamplePackage with a list text of `list_size` bytes.
std::uint64_t FirstEntryAt(std::size_t list_size) { return kListAt + list_size; }
// Holds only while the first entry still has kA's own stream length.
std::uint64_t SecondEntryAt(std::size_t list_size) {
  return FirstEntryAt(list_size) + kA.stream.size();
}
// Counted from the end, since the trailer alone has a fixed size. A file shorter than kTrailerSize
// would make the unsigned subtraction wrap round, so the row with 1036 bytes gives a plain 0 as
// its offset.
std::uint64_t TrailerAt(const Bytes& file) { return file.size() - kTrailerSize; }

// Changes the text alone; entries and trailer stay as in the sample. A size written with more or
// fewer digits moves the entries behind the list by the difference.
RawPackage WithList(std::string list_text) {
  RawPackage p = SamplePackage();
  p.list = std::move(list_text);
  return p;
}

// One broken package and what must be said about it. The offset is a function of the finished file
// because places in the trailer depend on the file's length.
struct Rejection {
  const char* label;
  std::function<Bytes()> make;
  std::string what;
  // The offset of the problem; for a zlib error inside an entry, the entry's first byte
  // (zlib finds such errors somewhere inside it).
  std::function<std::uint64_t(const Bytes&)> offset;
  FlawKind kind = FlawKind::kLayout;
  // When true, the expected offset is only a lower bound, and the reported one may lie anywhere
  // from there up to the trailer.
  bool inside_entry = false;
};

// The helper lambdas are local, but the functions they return hold copies of their package or
// number, so the rows stay usable after the return.
std::vector<Rejection> Rejections() {
  const RawPackage good = SamplePackage();
  const std::size_t good_list = good.list.size();
  auto at = [](std::uint64_t offset) { return [offset](const Bytes&) { return offset; }; };
  auto trailer_field = [](std::size_t field) {
    return [field](const Bytes& file) { return TrailerAt(file) + field; };
  };
  auto build = [](RawPackage p) { return [p] { return p.File(); }; };
  // Applies f to a fresh sample at once, while the table is being made; only File() waits until
  // the row is used.
  auto change = [&build](const std::function<void(RawPackage&)>& f) { return build(SamplePackageWith(f)); };
  const std::string entry1 = "entry 1 \"a.txt\": ";
  const std::string entry2 = "entry 2 \"sub\\b.bin\": ";
  // "a.txt|" takes 6 characters, so the first size text starts at 104 + 6 = 110. Errors in a size
  // point there and not at the start of the line.
  const std::uint64_t size_text1 = kListAt + 6;

  // The rows follow the order of reading: trailer, list length, list text, sizes, places of the
  // entries, zlib streams. Whatever is read before a row's flaw must stay intact, or an earlier
  // message would hide the one the row is about.
  return {
      {"file of 1036 bytes", [] { return Bytes(1036, 0); },
       "no package trailer (file shorter than 1037 bytes)", at(0), FlawKind::kNoPackage},
      {"magic in lower case",
       [] {
         Bytes f = SamplePackage().File();
         f[TrailerAt(f) + 1] = 'p';
         return f;
       },
       "trailer magic is not \"Plus\"", trailer_field(0), FlawKind::kNoPackage},
      {"negative DataOffset", change([](RawPackage& p) { p.data_offset = -1; }),
       "DataOffset -1 is negative", trailer_field(kDataOffsetOffset)},
      {"DataOffset past the end of the file", change([](RawPackage& p) { p.data_offset = 0x7FFFFFF0; }),
       "ListLength at DataOffset 2147483632 reaches past the end of the file",
       trailer_field(kDataOffsetOffset)},
      {"ListLength reaching into the trailer",
       [] {
         RawPackage p = SamplePackage();
         const auto size = p.File().size();
         // Leaves 2 bytes before the trailer for a field of 4: it still lies inside the file, but
         // its second half falls into the trailer.
         p.data_offset = static_cast<std::int32_t>(size - kTrailerSize - 2);
         return p.File();
       },
       "ListLength at DataOffset " + std::to_string(good.File().size() - kTrailerSize - 2) +
           " reaches into the trailer",
       trailer_field(kDataOffsetOffset)},
      {"list length 0", change([](RawPackage& p) { p.list_length = 0; }), "list length 0",
       at(kListLengthAt)},
      {"negative list length", change([](RawPackage& p) { p.list_length = -7; }), "list length -7",
       at(kListLengthAt)},
      {"list text past the end of the file", change([](RawPackage& p) { p.list_length = 0x7FFFFFFF; }),
       "list text of 2147483647 bytes reaches past the end of the file", at(kListLengthAt)},
      {"list text reaching into the trailer", change([](RawPackage& p) {
         // The sample has nothing between its last entry and the trailer, so one byte more than
         // the list and both streams ends one byte inside the trailer.
         p.list_length =
             static_cast<std::int32_t>(p.list.size() + kA.stream.size() + kB.stream.size() + 1);
       }),
       "list text of " + std::to_string(good_list + kA.stream.size() + kB.stream.size() + 1) +
           " bytes reaches into the trailer",
       at(kListLengthAt)},
      {"NUL first: no lines", build(WithList("\0"s + kLine1 + "\r\n" + kLine2 + "\r\n")),
       "list text has no lines (it begins with a NUL)", at(kListAt)},
      {"line without '|'", build(WithList("a.txt " + kA.size + "\r\n" + kLine2 + "\r\n")),
       "line 1 has no '|'", at(kListAt)},
      {"LF CR adds an empty line", build(WithList(kLine1 + "\n\r" + kLine2 + "\r\n")),
       "line 2 has no '|'", at(kListAt + kLine1.size() + 1)},
      {"two line ends at the end", build(WithList(kLine1 + "\r\n" + kLine2 + "\r\n\r\n")),
       "line 3 has no '|'", at(kListAt + good_list)},
      {"two '|' in a line", build(WithList(kLine1 + "|3\r\n" + kLine2 + "\r\n")),
       entry1 + "size text \"" + kA.size + "|3\" is not a number", at(size_text1)},
      {"size 0", build(WithList("a.txt|0\r\n" + kLine2 + "\r\n")), entry1 + "size 0 is less than 1",
       at(size_text1)},
      {"negative size", build(WithList("a.txt|-5\r\n" + kLine2 + "\r\n")),
       entry1 + "size -5 is less than 1", at(size_text1)},
      {"size with a trailing blank", build(WithList(kLine1 + " \r\n" + kLine2 + "\r\n")),
       entry1 + "size text \"" + kA.size + " \" is not a number", at(size_text1)},
      {"size with a leading tab", build(WithList("a.txt|\t" + kA.size + "\r\n" + kLine2 + "\r\n")),
       entry1 + "size text \"\\t" + kA.size + "\" is not a number", at(size_text1)},
      {"size with a thousands separator", build(WithList("a.txt|1,000\r\n" + kLine2 + "\r\n")),
       entry1 + "size text \"1,000\" is not a number", at(size_text1)},
      {"entry past the end of the file", build(WithList(kLine1 + "\r\nsub\\b.bin|99999999\r\n")),
       entry2 + "its 99999999 bytes reach past the end of the file",
       at(SecondEntryAt(good_list - kB.size.size() + 8))},
      {"entry reaching into the trailer",
       build(WithList(kLine1 + "\r\nsub\\b.bin|" + std::to_string(kB.stream.size() + 1) + "\r\n")),
       entry2 + "its " + std::to_string(kB.stream.size() + 1) + " bytes reach into the trailer",
       at(SecondEntryAt(good_list + std::to_string(kB.stream.size() + 1).size() - kB.size.size()))},
      {"bytes after the zlib stream",
       [] {
         RawPackage p = SamplePackage();
         test::Append(p.entries[0], "xy");
         // The listed size grows by 2 as well, so that the extra bytes belong to entry 1 and entry
         // 2 keeps its place behind them. Should the new number have more digits, the list grows
         // too, which the expected offset adds in.
         p.list = "a.txt|" + std::to_string(kA.stream.size() + 2) + "\r\n" + kLine2 + "\r\n";
         return p.File();
       },
       entry1 + "zlib stream ends before its bytes do (2 bytes left over)",
       at(FirstEntryAt(good_list + std::to_string(kA.stream.size() + 2).size() - kA.size.size()) +
          kA.stream.size()),
       FlawKind::kStream},
      {"zlib stream cut short",
       [] {
         RawPackage p = SamplePackage();
         // A zlib stream ends in a four-byte Adler-32 checksum, so cutting 3 bytes leaves the
         // compressed data whole and the checksum unfinished. The problem is reported where the
         // entry's bytes stop.
         p.entries[0].resize(kA.stream.size() - 3);
         // With the old size here, the first 3 bytes of entry 2 would be taken for the end of this
         // stream.
         p.list = "a.txt|" + std::to_string(kA.stream.size() - 3) + "\r\n" + kLine2 + "\r\n";
         return p.File();
       },
       entry1 + "its bytes end before its zlib stream does",
       at(FirstEntryAt(good_list + std::to_string(kA.stream.size() - 3).size() - kA.size.size()) +
          kA.stream.size() - 3),
       FlawKind::kStream},
      {"bad header check", change([](RawPackage& p) { p.entries[0][1] ^= 1; }),
       entry1 + "damaged zlib stream (incorrect header check)", at(FirstEntryAt(good_list)), FlawKind::kStream, true},
      {"window over 32 KiB", change([](RawPackage& p) {
         // The low four bits (8) mean deflate; the high four (8) ask for a window of 2^(8+8)
         // bytes, 64 KiB. The second byte keeps the header check valid, as 0x881C = 34844 = 31 *
         // 1124; otherwise the row would get the header check message instead.
         p.entries[0][0] = 0x88;
         p.entries[0][1] = 0x1C;
       }),
       entry1 + "damaged zlib stream (invalid window size)", at(FirstEntryAt(good_list)), FlawKind::kStream, true},
      {"invalid deflate block type", change([](RawPackage& p) { p.entries[0][2] = 0xFF; }),
       entry1 + "damaged zlib stream (invalid block type)", at(FirstEntryAt(good_list)), FlawKind::kStream, true},
      {"wrong Adler-32 in the second entry", change([](RawPackage& p) { p.entries[1].back() ^= 1; }),
       entry2 + "damaged zlib stream (incorrect data check)", at(SecondEntryAt(good_list)), FlawKind::kStream, true},
      {"preset dictionary",
       [] {
         RawPackage p = SamplePackage();
         // The dictionary changes the stream's length, so the line is written from the result. The
         // start of the list serves as a loose lower bound for the offset.
         p.entries[0] = test::ZlibCompressWithDictionary(kA.content, "dictionary");
         p.list = "a.txt|" + std::to_string(p.entries[0].size()) + "\r\n" + kLine2 + "\r\n";
         return p.File();
       },
       entry1 + "damaged zlib stream (needs a preset dictionary)", at(kListAt), FlawKind::kStream, true},
  };
}

TEST(CheckPackage, EachMalformationHasItsOwnMessageOffsetAndKind) {
  for (const Rejection& row : Rejections()) {
    const Bytes file = row.make();
    const auto problem = CheckPackage(MemorySource(file)).problem;
    // Fatal because problem is dereferenced next; a row without one ends the test, and the rows
    // after it are not tried.
    ASSERT_TRUE(problem.has_value()) << row.label;
    EXPECT_EQ(row.what, problem->what) << row.label;
    EXPECT_EQ(row.kind, problem->kind) << row.label;
    const std::uint64_t expected = row.offset(file);
    if (row.inside_entry) {
      EXPECT_GE(problem->offset, expected) << row.label;
      EXPECT_LE(problem->offset, file.size() - kTrailerSize) << row.label;
    } else {
      EXPECT_EQ(expected, problem->offset) << row.label;
    }
  }
}

// Compares full texts, numbers included, so "list length 0" and "list length -7" count as two.
// insert() gives false for a text already in the set, and the label printed is that of the later
// row.
TEST(CheckPackage, MessagesAreDistinct) {
  std::set<std::string> messages;
  const auto rows = Rejections();
  for (const Rejection& row : rows) {
    const auto problem = CheckPackage(MemorySource(row.make())).problem;
    ASSERT_TRUE(problem.has_value()) << row.label;
    EXPECT_TRUE(messages.insert(problem->what).second) << row.label << ": " << problem->what;
  }
}

// The counterpart of the rejections: these spellings and layouts must stay readable, so a stricter
// parser would fail here.
TEST(CheckPackage, AcceptsEveryFormTheReaderReads) {
  struct Row {
    const char* label;
    RawPackage parts;
  };
  const Row rows[] = {
      {"as a writer makes it", SamplePackage()},
      {"CR alone", WithList(kLine1 + "\r" + kLine2 + "\r")},
      {"LF alone", WithList(kLine1 + "\n" + kLine2 + "\n")},
      {"no line end after the last line", WithList(kLine1 + "\r\n" + kLine2)},
      {"leading blank and plus sign",
       WithList("a.txt| " + kA.size + "\r\nsub\\b.bin|+" + kB.size + "\r\n")},
      {"hex sizes", WithList(
                        "a.txt|$" +
                        [] {
                          // Writes the real stream length in hexadecimal, so only the spelling
                          // differs. Entry 1 uses '$' and capital digits, entry 2 "0x" with
                          // leading zeros and small ones.
                          char hex[16];
                          std::snprintf(hex, sizeof hex, "%zX", kA.stream.size());
                          return std::string(hex);
                        }() +
                        "\r\nsub\\b.bin|0x00" +
                        [] {
                          char hex[16];
                          std::snprintf(hex, sizeof hex, "%zx", kB.stream.size());
                          return std::string(hex);
                        }() +
                        "\r\n")},
      {"NUL after the lines, more bytes behind it",
       WithList(kLine1 + "\r\n" + kLine2 + "\r\n\0junk|x\r\n"s)},
      {"bytes between the last entry and the trailer",
       SamplePackageWith([](RawPackage& p) { p.gap = Bytes(50, 0xEE); })},
      {"empty Folder", SamplePackageWith([](RawPackage& p) { p.trailer.Folder = ""; })},
      {"Folder of two levels", SamplePackageWith([](RawPackage& p) { p.trailer.Folder = "free\\more"; })},
      {"no stub: DataOffset 0", SamplePackageWith([](RawPackage& p) { p.stub.clear(); })},
      {"entry inflating to nothing", SamplePackageWith([](RawPackage& p) {
         // Even empty content gives a stream with a header, a block and a checksum, so its listed
         // size is above 0 and is not the "size 0" that is refused.
         p.entries[1] = test::ZlibCompress({});
         p.list = kLine1 + "\r\nsub\\b.bin|" + std::to_string(p.entries[1].size()) + "\r\n";
       })},
      {"stored entry (level 0)", SamplePackageWith([](RawPackage& p) {
         // Level 0 stores the content without compressing it, which changes the stream's length,
         // so the line of entry 2 has to be written again.
         p.entries[1] = test::ZlibCompress(kB.content, 0);
         p.list = kLine1 + "\r\nsub\\b.bin|" + std::to_string(p.entries[1].size()) + "\r\n";
       })},
  };
  for (const Row& row : rows) {
    const Bytes file = row.parts.File();
    const auto problem = CheckPackage(MemorySource(file)).problem;
    EXPECT_EQ(std::nullopt, problem) << row.label << ": " << (problem ? problem->what : "");
  }
}

TEST(CheckPackage, DescribesTrailerAndEntries) {
  const Bytes file = SamplePackage().File();
  const PackageCheck check = CheckPackage(MemorySource(file));
  ASSERT_EQ(std::nullopt, check.problem);
  const PackageListing& listing = check.listing;
  EXPECT_EQ("My Addon", listing.trailer.Name);
  EXPECT_EQ("1.2", listing.trailer.Version);
  EXPECT_EQ("add", listing.trailer.Kind);
  EXPECT_EQ("free", listing.trailer.Folder);
  EXPECT_EQ(100, listing.trailer.DataOffset);
  ASSERT_EQ(2u, listing.entries.size());
  const std::size_t list_size = SamplePackage().list.size();
  EXPECT_EQ("a.txt", listing.entries[0].EntryName);
  EXPECT_EQ(static_cast<std::int32_t>(kA.stream.size()), listing.entries[0].EntrySize);
  // Nothing lies between the parts: the first entry starts where the list text ends, the second
  // where the first stream ends.
  EXPECT_EQ(FirstEntryAt(list_size), listing.entries[0].Offset);
  EXPECT_EQ(kA.content.size(), listing.entries[0].InflatedSize);
  EXPECT_EQ("sub\\b.bin", listing.entries[1].EntryName);
  EXPECT_EQ(static_cast<std::int32_t>(kB.stream.size()), listing.entries[1].EntrySize);
  EXPECT_EQ(SecondEntryAt(list_size), listing.entries[1].Offset);
  EXPECT_EQ(kB.content.size(), listing.entries[1].InflatedSize);
}

TEST(CheckPackage, GivesTheListingOrTheProblem) {
  const PackageCheck good = CheckPackage(MemorySource(SamplePackage().File()));
  EXPECT_EQ(std::nullopt, good.problem);
  ASSERT_EQ(2u, good.listing.entries.size());
  EXPECT_EQ(kB.content.size(), good.listing.entries[1].InflatedSize);

  const PackageCheck bad =
      CheckPackage(MemorySource(WithList(kLine1 + "\n\r" + kLine2).File()));
  ASSERT_TRUE(bad.problem.has_value());
  EXPECT_EQ("line 2 has no '|'", bad.problem->what);
  // What can be read of it all the same: the trailer and the entry of the line before.
  EXPECT_TRUE(bad.trailer_read);
  // stop is the problem the reading could not get past; here it is also the first problem.
  EXPECT_EQ(bad.problem, bad.stop);
  ASSERT_EQ(1u, bad.listing.entries.size());
  EXPECT_EQ("a.txt", bad.listing.entries[0].EntryName);
  EXPECT_EQ(kA.content.size(), bad.listing.entries[0].InflatedSize);
}

// A damaged zlib stream is marked on its entry and the entries after it are read on; the
// first problem is the damage.
TEST(CheckPackage, ReadsOnPastADamagedStream) {
  Bytes file = SamplePackage().File();
  const PackageListing sound = CheckPackage(MemorySource(file)).listing;
  // Turning every bit round changes the low four bits from 8, the method number of deflate, to 7.
  file[sound.entries[0].Offset] ^= 0xFF;  // the first entry's zlib header
  const PackageCheck check = CheckPackage(MemorySource(file));
  ASSERT_TRUE(check.problem.has_value());
  EXPECT_EQ(FlawKind::kStream, check.problem->kind);
  // The list alone tells where entry 2 lies, so damage inside entry 1 is a problem but not a stop.
  EXPECT_EQ(std::nullopt, check.stop);
  ASSERT_EQ(2u, check.listing.entries.size());
  ASSERT_TRUE(check.listing.entries[0].damage.has_value());
  EXPECT_EQ(check.problem->offset, check.listing.entries[0].damage->offset);
  EXPECT_NE(std::string::npos, check.listing.entries[0].damage->what.find("damaged zlib stream"));
  EXPECT_EQ(std::nullopt, check.listing.entries[1].damage);
  EXPECT_EQ(kB.content.size(), check.listing.entries[1].InflatedSize);
}

// Whatever a byte holds, verifying ends with a verdict: no crash, no stray exception.
// The review of the names included, as `addon-pack verify` runs it.
TEST(ReviewPackage, SurvivesEveryChangedByteAndEveryCut) {
  RawPackage small = SamplePackage();
  small.stub = Bytes(8, 'S');
  const Bytes content = test::PatternBytes(300);
  small.entries = {test::ZlibCompress(content)};
  small.list = "x|" + std::to_string(small.entries[0].size()) + "\r\n";
  const Bytes good = small.File();
  // The starting point has to pass, or the errors demanded for the cuts below would prove nothing.
  ASSERT_EQ(std::nullopt, test::VerifyError(MemorySource(good)));

  for (std::size_t i = 0; i < good.size(); ++i) {
    // 0x80 sets just the top bit and 0xFF all eight, so a signed number hit in its highest byte
    // turns negative; 0x00 puts a NUL into the texts.
    for (std::uint8_t value : {0x00, 0xFF, 0x80}) {
      Bytes changed = good;
      changed[i] = value;
      // No error is demanded, since a change in the stub, for one, can leave a valid package.
      // int{value} prints the byte as a number instead of a character.
      EXPECT_NO_THROW(test::VerifyError(MemorySource(changed))) << "byte " << i << " = " << int{value};
    }
  }
  // Runs from the empty file to one byte less than the whole. The trailer is looked for at the end
  // of the file, and even the smallest cut takes away its last byte.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_TRUE(test::VerifyError(MemorySource(cut)).has_value()) << "cut to " << size;
  }
}

}  // namespace
}  // namespace addon
