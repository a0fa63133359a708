// PackageWalk under the installer's rules, as the installer reads a package: which entries
// it gets whole, in list order, and the message that ends the reading; what `verify` holds
// against packages the installer reads; and that the walk reads each byte once, front to
// back.
#include "package/package_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "package/entry_inflater.h"
#include "package/package_reader.h"
#include "tests/support/bytes.h"
#include "tests/support/raw_package.h"

namespace addon {
namespace {

using test::Bytes;
using test::RawPackage;
using test::SamplePackage;
using test::SamplePackageWith;
using namespace std::string_literals;

const test::SampleEntry& kA = test::SampleEntryA();
const test::SampleEntry& kB = test::SampleEntryB();
const std::string kLine1 = kA.Line() + "\r\n";

// The sample package with another list and other entries.
RawPackage Package(const std::string& list, std::vector<Bytes> entries) {
  RawPackage p = test::SamplePackage();
  p.list = list;
  p.entries = std::move(entries);
  return p;
}

// The first entry, then a second one under `line` with `bytes`.
RawPackage WithSecond(const std::string& line, const Bytes& bytes) {
  return Package(kLine1 + line + "\r\n", {kA.stream, bytes});
}

std::string Hex(std::size_t value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// What the installer's reading made of a package.
struct Reading {
  bool package = false;                                  // a trailer with "Plus" was found
  std::vector<std::pair<std::string, Bytes>> entries;    // whole entries: name, content
  std::string failure;                                   // the message that ended it, or ""
};

// The walk and the inflation as the installer runs them, entry by entry.
Reading ReadAsInstaller(const Bytes& file) {
  const MemorySource source(file);
  PackageWalk walk(source, WalkRules::kInstaller);
  Reading reading;
  try {
    if (!walk.ReadTrailer()) return reading;
    reading.package = true;
    const std::size_t count = walk.ReadList();
    for (std::size_t i = 0; i < count; ++i) {
      const WalkEntry entry = walk.NextEntry();
      Bytes content;
      const EntryInflater::Sink keep = [&](std::span<const std::uint8_t> chunk) {
        content.insert(content.end(), chunk.begin(), chunk.end());
      };
      EntryInflater inflater;
      for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes())
        inflater.Feed(bytes, keep);
      inflater.Finish(keep);
      reading.entries.emplace_back(std::string(entry.name), std::move(content));
    }
  } catch (const std::exception& e) {
    reading.failure = e.what();
  }
  return reading;
}

struct InstallerRow {
  const char* label;
  std::function<Bytes()> make;
  bool package;
  std::vector<std::string> entries;  // the names of the whole entries, in order
  std::string failure;
};

std::vector<InstallerRow> InstallerRows() {
  auto file = [](RawPackage p) { return [p] { return p.File(); }; };
  auto changed = [&](std::function<void(RawPackage&)> change) { return file(SamplePackageWith(change)); };
  const std::vector<std::string> both = {"a.txt", "sub\\b.bin"};
  const std::vector<std::string> first = {"a.txt"};
  const std::size_t good_size = SamplePackage().File().size();
  const auto limit = static_cast<std::int32_t>(good_size - kTrailerSize);
  Bytes cut = kB.stream;
  cut.resize(cut.size() - 3);
  Bytes longer = kB.stream;
  test::Append(longer, "xy");
  Bytes damaged = kB.stream;
  damaged[2] = 0xFF;

  return {
      {"as a writer makes it", file(SamplePackage()), true, both, ""},
      {"file shorter than a trailer", [] { return Bytes(kTrailerSize - 1, 0); }, false, {}, ""},
      {"Magic in lower case", changed([](RawPackage& p) { p.magic = "plus"; }), false, {}, ""},
      {"Magic with a fifth character", changed([](RawPackage& p) { p.magic = "Plus!"; }), false, {}, ""},
      {"list beginning with a NUL holds nothing to install",
       changed([](RawPackage& p) { p.list.insert(p.list.begin(), '\0'); }), true, {}, ""},
      {"a NUL inside the list ends it",
       file(Package(kLine1 + "\0sub\\b.bin|"s + kB.size + "\r\n", {kA.stream, kB.stream})), true, first, ""},
      {"CR, LF and no line end after the last line",
       file(Package("a.txt|" + kA.size + "\rsub\\b.bin|" + kB.size, {kA.stream, kB.stream})), true, both, ""},
      {"size texts: leading blank, plus sign, hex",
       file(Package("a.txt| " + kA.size + "\r\nsub\\b.bin|+" + kB.size + "\r\nc|$" +
                        Hex(kB.stream.size(), "%zX") + "\r\nd|0x00" + Hex(kB.stream.size(), "%zx"),
                    {kA.stream, kB.stream, kB.stream, kB.stream})),
       true, {"a.txt", "sub\\b.bin", "c", "d"}, ""},
      {"bytes between the entries and the trailer", changed([](RawPackage& p) { p.gap = Bytes(50, 0xEE); }),
       true, both, ""},
      {"names and Folder are left to the installer's own rules",
       [] {
         RawPackage p = Package("..\\a|" + kA.size + "\r\nCON|" + kB.size + "\r\n", {kA.stream, kB.stream});
         p.trailer.Folder = "C:\\x";
         return p.File();
       },
       true, {"..\\a", "CON"}, ""},
      {"negative DataOffset", changed([](RawPackage& p) { p.data_offset = -4; }), true, {},
       "Entry list offset -4 lies outside the package"},
      {"DataOffset past the trailer", changed([=](RawPackage& p) { p.data_offset = limit + 1; }), true, {},
       "Entry list offset " + std::to_string(limit + 1) + " lies outside the package"},
      {"DataOffset at the trailer", changed([=](RawPackage& p) { p.data_offset = limit; }), true, {},
       "Fewer than 4 bytes at the entry list offset"},
      {"ListLength reaching into the trailer", changed([=](RawPackage& p) { p.data_offset = limit - 3; }),
       true, {}, "Fewer than 4 bytes at the entry list offset"},
      {"ListLength 0", changed([](RawPackage& p) { p.list_length = 0; }), true, {},
       "Entry list length 0 is not positive"},
      {"negative ListLength", changed([](RawPackage& p) { p.list_length = -7; }), true, {},
       "Entry list length -7 is not positive"},
      {"list text reaching into the trailer",
       changed([](RawPackage& p) {
         p.list_length = static_cast<std::int32_t>(p.list.size() + kA.stream.size() + kB.stream.size() + 1);
       }),
       true, {}, "Stream read error"},
      {"list text reaching past the end of the file",
       changed([](RawPackage& p) { p.list_length = 0x7FFFFFFF; }), true, {}, "Stream read error"},
      {"line without '|' after a whole entry", file(WithSecond("sub\\b.bin " + kB.size, kB.stream)), true,
       first, "Entry 2 has no valid size (\"\")"},
      {"two line ends at the end", file(Package(kLine1 + "\r\n", {kA.stream})), true, first,
       "Entry 2 has no valid size (\"\")"},
      {"size 0", file(WithSecond("b|0", kB.stream)), true, first, "Entry 2 has no valid size (\"0\")"},
      {"negative size", file(WithSecond("b|-5", kB.stream)), true, first, "Entry 2 has no valid size (\"-5\")"},
      {"size text with a trailing blank", file(WithSecond("b|" + kB.size + " ", kB.stream)), true, first,
       "Entry 2 has no valid size (\"" + kB.size + " \")"},
      {"two '|' in a line", file(WithSecond("b|" + kB.size + "|1", kB.stream)), true, first,
       "Entry 2 has no valid size (\"" + kB.size + "|1\")"},
      {"entry reaching into the trailer", file(WithSecond("b|" + std::to_string(kB.stream.size() + 1), kB.stream)),
       true, first, "Stream read error"},
      {"entry reaching past the end of the file", file(WithSecond("b|99999999", kB.stream)), true, first,
       "Stream read error"},
      {"damaged zlib stream", file(WithSecond("b|" + kB.size, damaged)), true, first, "Error"},
      {"zlib stream cut short", file(WithSecond("b|" + std::to_string(cut.size()), cut)), true, first,
       "entry ends before its compressed stream ends"},
      {"bytes after the zlib stream", file(WithSecond("b|" + std::to_string(longer.size()), longer)), true,
       first, "bytes after the end of the compressed stream"},
  };
}

TEST(InstallerReading, GetsWholeEntriesInListOrderUntilTheFirstBrokenRule) {
  const std::vector<std::pair<std::string, const Bytes*>> contents = {
      {kA.name, &kA.content}, {kB.name, &kB.content}, {"..\\a", &kA.content},
      {"CON", &kB.content},   {"c", &kB.content},     {"d", &kB.content}};
  for (const InstallerRow& row : InstallerRows()) {
    const Reading reading = ReadAsInstaller(row.make());
    EXPECT_EQ(row.package, reading.package) << row.label;
    EXPECT_EQ(row.failure, reading.failure) << row.label;
    std::vector<std::string> names;
    for (const auto& [name, content] : reading.entries) {
      names.push_back(name);
      for (const auto& [known, expected] : contents) {
        if (known == name) {
          EXPECT_EQ(*expected, content) << row.label << ": " << name;
        }
      }
    }
    EXPECT_EQ(row.entries, names) << row.label;
  }
}

// Packages the installer reads through without a failure, which `verify` refuses.
TEST(InstallerReading, VerifyRefusesWhatOnlyTheInstallerAccepts) {
  const struct {
    const char* label;
    RawPackage package;
    std::string problem;
  } rows[] = {
      {"a list without lines", SamplePackageWith([](RawPackage& p) { p.list.insert(p.list.begin(), '\0'); }),
       "list text has no lines (it begins with a NUL)"},
      {"a Folder with a drive", SamplePackageWith([](RawPackage& p) { p.trailer.Folder = "C:\\x"; }),
       "Folder \"C:\\x\" begins with a drive"},
      {"an EntryName with a '..' level", Package("..\\a|" + kA.size + "\r\n", {kA.stream}),
       "entry 1 \"..\\a\": name has a '..' level"},
      {"an EntryName that names a device", Package("CON|" + kA.size + "\r\n", {kA.stream}),
       "entry 1 \"CON\": name names a device (CON)"},
  };
  for (const auto& row : rows) {
    const Bytes file = row.package.File();
    const Reading reading = ReadAsInstaller(file);
    ASSERT_TRUE(reading.package) << row.label;
    EXPECT_EQ("", reading.failure) << row.label;
    const auto problem = VerifyPackage(MemorySource(file));
    ASSERT_TRUE(problem.has_value()) << row.label;
    EXPECT_EQ(row.problem, problem->what) << row.label;
  }
}

// Records every read the walk asks of its source, as [begin, end).
class RecordingSource : public ByteSource {
 public:
  explicit RecordingSource(const ByteSource& inner) : inner_(inner) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    reads.emplace_back(offset, offset + out.size());
    inner_.ReadAt(offset, out);
  }
  mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;

 private:
  const ByteSource& inner_;
};

// The reads joined where one ends where the next begins.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& reads) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (const auto& read : reads) {
    if (!runs.empty() && runs.back().second == read.first)
      runs.back().second = read.second;
    else
      runs.push_back(read);
  }
  return runs;
}

TEST(PackageWalk, ReadsTheTrailerThenEverythingElseOnceFrontToBack) {
  RawPackage package = SamplePackage();
  package.gap = Bytes(30, 0xEE);
  const Bytes file = package.File();
  const std::uint64_t limit = file.size() - kTrailerSize;
  const std::uint64_t entries_end = 100 + 4 + package.list.size() + kA.stream.size() + kB.stream.size();
  for (const WalkRules rules : {WalkRules::kInstaller, WalkRules::kVerify}) {
    for (const std::size_t buffer : {std::size_t{16}, kWalkBuffer}) {
      const MemorySource memory(file);
      const RecordingSource source(memory);
      PackageWalk walk(source, rules, buffer);
      ASSERT_TRUE(walk.ReadTrailer().has_value());
      const std::size_t count = walk.ReadList();
      for (std::size_t i = 0; i < count; ++i) {
        walk.NextEntry();
        while (!walk.EntryBytes().empty()) {
        }
      }
      const auto runs = Runs(source.reads);
      ASSERT_EQ(runs.size(), 2u) << buffer;
      EXPECT_EQ(runs[0], std::make_pair(limit, std::uint64_t{file.size()})) << buffer;
      EXPECT_EQ(runs[1].first, 100u) << buffer;
      EXPECT_GE(runs[1].second, entries_end) << buffer;
      EXPECT_LE(runs[1].second, limit) << "read into the trailer again; buffer " << buffer;
      for (const auto& [begin, end] : source.reads) EXPECT_LE(end - begin, buffer);
    }
  }
}

TEST(PackageWalk, NextEntrySkipsWhatWasLeftOfTheEntryBefore) {
  const Bytes file = SamplePackage().File();
  const MemorySource source(file);
  PackageWalk walk(source, WalkRules::kInstaller);
  ASSERT_TRUE(walk.ReadTrailer().has_value());
  ASSERT_EQ(2u, walk.ReadList());
  const WalkEntry a = walk.NextEntry();
  EXPECT_EQ(1u, a.number);
  EXPECT_EQ(104u + SamplePackage().list.size(), a.offset);
  EXPECT_FALSE(walk.EntryBytes().empty());
  const WalkEntry b = walk.NextEntry();
  EXPECT_EQ(2u, b.number);
  EXPECT_EQ("sub\\b.bin", b.name);
  EXPECT_EQ(a.offset + kA.stream.size(), b.offset);
  Bytes stream;
  for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes()) test::Append(stream, bytes);
  EXPECT_EQ(kB.stream, stream);
}

}  // namespace
}  // namespace addon
