// PackageWalk: what `verify` holds against packages the installer's rules let through, that
// the walk reads each byte once, front to back, and how it skips an entry left unread.
#include "package/package_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/verified_listing.h"
#include "tests/support/bytes.h"
#include "tests/support/raw_package.h"

namespace addon {
namespace {

using test::Bytes;
using test::RawPackage;
using test::SamplePackage;
using test::SamplePackageWith;
using namespace std::string_literals;

// Drives PackageWalk by hand in the order it is meant to be called: ReadTrailer, ReadList, then
// NextEntry once per entry, with EntryBytes repeated until it gives nothing. One test puts the
// same packages through this loop under the installer's rules and through the full verdict, to
// show where the two differ. Another places a recording source between the walk and the memory to
// see which ranges are asked for. The last moves on from an entry after a single read.
const test::SampleEntry& kA = test::SampleEntryA();
const test::SampleEntry& kB = test::SampleEntryB();

// A reference to the function that builds a package from a list text and its streams, for a
// shorter name in the rows.
const auto& Package = test::SamplePackageListing;

// Walks every region of a package under the installer's rules, reading each entry's
// bytes; the message of the first broken rule, or "" (the installer's own loop, names and
// inflation included, is tested in tests/extraction).
std::string WalkUnderInstallerRules(const Bytes& file) {
  const MemorySource source(file);
  PackageWalk walk(source, WalkRules::kInstaller);
  try {
    // A missing trailer is an answer without a value and not an exception, so it gets a text of
    // its own.
    if (!walk.ReadTrailer()) return "no package";
    const std::size_t count = walk.ReadList();
    for (std::size_t i = 0; i < count; ++i) {
      walk.NextEntry();
      // Each call gives the next piece of the entry, and an empty piece marks its end, so the loop
      // needs no body.
      while (!walk.EntryBytes().empty()) {
      }
    }
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Packages the installer reads through without a failure, which `verify` refuses.
TEST(InstallerReading, VerifyRefusesWhatOnlyTheInstallerAccepts) {
  const struct {
    const char* label;
    RawPackage package;
    std::string problem;
  } rows[] = {
      {"a list without lines", SamplePackageWith([](RawPackage& p) { p.list.insert(p.list.begin(), '\0'); }),
       "list text has no lines (it begins with a NUL) (at offset 104)"},
      {"a Folder with a drive", SamplePackageWith([](RawPackage& p) { p.trailer.Folder = "C:\\x"; }),
       "Folder \"C:\\x\" begins with a drive"},
      {"an EntryName with a '..' level", Package("..\\a|" + kA.size + "\r\n", {kA.stream}),
       "entry 1 \"..\\a\": name has a '..' level"},
      {"an EntryName that names a device", Package("CON|" + kA.size + "\r\n", {kA.stream}),
       "entry 1 \"CON\": name names a device (CON)"},
  };
  for (const auto& row : rows) {
    const Bytes file = row.package.File();
    // The walk must get through the whole file first; the error demanded next then comes from a
    // stricter rule and not from unreadable bytes.
    EXPECT_EQ("", WalkUnderInstallerRules(file)) << row.label;
    EXPECT_EQ(row.problem, test::VerifyError(MemorySource(file))) << row.label;
  }
}

// Records every read the walk asks of its source, as [begin, end).
class RecordingSource : public ByteSource {
 public:
  // Keeps a reference, so the inner source must outlive this one.
  explicit RecordingSource(const ByteSource& inner) : inner_(inner) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Noted before the read is passed on, so a read that throws is on record too.
    reads.emplace_back(offset, offset + out.size());
    inner_.ReadAt(offset, out);
  }
  // mutable because ReadAt is const and still has to add to it.
  mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;

 private:
  const ByteSource& inner_;
};

// The reads joined where one ends where the next begins.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& reads) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (const auto& read : reads) {
    // Joins a read only if it starts exactly where the last one ended: [0,4), [4,8), [2,6) become
    // [0,8), [2,6). Going back or leaving a hole therefore shows up as another run.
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
  // Stub, list length, list text and both streams: the first byte of the 30-byte gap.
  const std::uint64_t entries_end = 100 + 4 + package.list.size() + kA.stream.size() + kB.stream.size();
  for (const WalkRules rules : {WalkRules::kInstaller, WalkRules::kVerifyLayout}) {
    // 16 bytes are far fewer than the trailer has, so even the trailer takes several reads, which
    // must still join into one run.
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
      // The trailer is one run and everything from DataOffset on the other; reading a byte twice
      // would make a third.
      ASSERT_EQ(runs.size(), 2u) << buffer;
      EXPECT_EQ(runs[0], std::make_pair(limit, std::uint64_t{file.size()})) << buffer;
      // With only two runs, starting at 100 also means that the stub is not read at all.
      EXPECT_EQ(runs[1].first, 100u) << buffer;
      // Reading ahead into the gap is allowed, but only as far as the trailer.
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
  // Takes one piece of the first entry and leaves whatever remains for NextEntry to pass over.
  EXPECT_FALSE(walk.EntryBytes().empty());
  const WalkEntry b = walk.NextEntry();
  EXPECT_EQ(2u, b.number);
  EXPECT_EQ("sub\\b.bin", b.name);
  EXPECT_EQ(a.offset + kA.stream.size(), b.offset);
  Bytes stream;
  for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes()) test::Append(stream, bytes);
  // A skip that landed one byte too early or too late would change this content.
  EXPECT_EQ(kB.stream, stream);
}

}  // namespace
}  // namespace addon
