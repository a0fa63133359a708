// Fuzz target: `addon-pack verify` on a whole file's bytes, as it judges the package:
// ReviewPackage (the layout, every entry inflated, and the review of the names) over a
// MemorySource returns (never throws, never reads out of bounds) with one-line findings,
// a layout problem inside the file; and what its verdict accepts is what the installer may
// install: entries in a row after the list, inside the file, under names it does not
// refuse, each a Windows file name once trimmed as Windows trims it. The installer's
// reading of the same bytes (the package walk under its rules, every entry inflated) stays
// inside the file, fails only with a broken rule or a damaged stream, and reads whole every
// package verify accepts.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/entry_inflater.h"
#include "package/names.h"
#include "package/package_review.h"
#include "package/package_walk.h"
#include "package/trailer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/bytes.h"

namespace addon {
namespace {

void CheckListing(std::span<const std::uint8_t> file, const PackageListing& listing) {
  const std::uint64_t trailer_at = file.size() - kTrailerSize;
  const auto trailer = DecodeTrailer(file.subspan(trailer_at));
  FUZZ_CHECK(trailer.has_value(), "a package without \"Plus\" was listed");
  FUZZ_CHECK(listing.trailer.Name == trailer->Name && listing.trailer.Folder == trailer->Folder &&
                 listing.trailer.DataOffset == trailer->DataOffset,
             "the listed trailer is not the file's");
  FUZZ_CHECK(!IsRefusedPath(listing.trailer.Folder), "Folder " + fuzz::Shown(listing.trailer.Folder) + " is refused");
  FUZZ_CHECK(!listing.entries.empty(), "a package with no entries was accepted");

  const auto data_offset = static_cast<std::uint64_t>(listing.trailer.DataOffset);
  const std::int32_t list_length = test::Int32At(file, data_offset);
  FUZZ_CHECK(list_length >= 1, "ListLength " + std::to_string(list_length) + " was accepted");
  std::uint64_t next = data_offset + 4 + static_cast<std::uint64_t>(list_length);
  for (const EntryInfo& entry : listing.entries) {
    const auto label = [&] { return "entry " + fuzz::Shown(entry.EntryName); };
    FUZZ_CHECK(!IsRefusedPath(entry.EntryName), label() + " is refused by the installer");
    const auto taken = AsWindowsTakesIt(entry.EntryName, true);
    FUZZ_CHECK(taken && !EntryNameProblem(*taken), label() + " has an unfit name");
    FUZZ_CHECK(entry.EntrySize >= 1, label() + " has size " + std::to_string(entry.EntrySize));
    FUZZ_CHECK(entry.Offset == next, label() + " does not follow the one before it");
    next += static_cast<std::uint64_t>(entry.EntrySize);
  }
  FUZZ_CHECK(next <= trailer_at, "the entries reach into the trailer");
}

// How far the installer's reading got: the entries it read whole, and whether it ended
// with a broken rule or a damaged stream.
struct InstallerReading {
  std::size_t entries = 0;
  bool failed = false;
};

InstallerReading ReadAsInstaller(const ByteSource& source) {
  PackageWalk walk(source, WalkRules::kInstaller);
  InstallerReading reading;
  const EntryInflater::Sink drop = [](std::span<const std::uint8_t>) {};
  try {
    if (!walk.ReadTrailer()) return reading;
    const std::size_t count = walk.ReadList();
    EntryInflater inflater;
    for (; reading.entries < count; ++reading.entries) {
      walk.NextEntry();
      inflater.Reset();
      for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes()) inflater.Feed(bytes, drop);
      inflater.Finish(drop);
    }
  } catch (const PackageFlaw&) {
    reading.failed = true;
  } catch (const InflateError&) {
    reading.failed = true;
  }
  return reading;
}

void CheckFile(std::span<const std::uint8_t> file) {
  const MemorySource source(file);
  InstallerReading installer;
  try {
    installer = ReadAsInstaller(source);
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("the installer's reading threw: ") + e.what());
  }
  PackageReview review;
  try {
    review = ReviewPackage(source, NameDecoding());
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("ReviewPackage threw: ") + e.what());
  }
  const std::vector<Finding> verdict = review.Verdict();
  for (const Finding& f : verdict) {
    FUZZ_CHECK(f.what.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
               "a finding is not one line: " + fuzz::Shown(f.what));
    FUZZ_CHECK(!f.entry || *f.entry < review.check.listing.entries.size(),
               "a finding names an entry that was not read: " + f.what);
  }
  if (const auto& problem = review.check.problem) {
    FUZZ_CHECK(problem->offset <= file.size(), "problem offset " + std::to_string(problem->offset) +
                                                   " lies past the end: " + problem->what);
    FUZZ_CHECK(HasErrors(verdict), "a layout problem is no error of the verdict: " + problem->what);
    return;
  }
  if (HasErrors(verdict)) return;
  CheckListing(file, review.check.listing);
  FUZZ_CHECK(!installer.failed && installer.entries == review.check.listing.entries.size(),
             "the installer does not read whole a package verify accepts (" +
                 std::to_string(installer.entries) + " of " + std::to_string(review.check.listing.entries.size()) +
                 " entries)");
}

// A trailer that says the package starts at offset 0 and goes in a fit Folder.
std::vector<std::uint8_t> WithTrailerAtEnd(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> file(body.begin(), body.end());
  const auto trailer = EncodeTrailer({"fuzz", "1.0", "add", "addon", 0});
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  addon::CheckFile(input);
  // Most bytes of a whole file are trailer, whose text areas nobody reads. So the input is
  // also read as what lies before a trailer with DataOffset 0: ListLength, the list text and
  // the entries (and, for a seed package whose own DataOffset is 0, its old trailer after them,
  // which the reader skips).
  addon::CheckFile(addon::WithTrailerAtEnd(input));
  return 0;
}
