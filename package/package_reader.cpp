// Whole-package reading for `verify` and `list`: the package walk under `verify`'s layout
// rules, with every entry inflated to check that it is exactly one zlib stream.
#include "package/package_reader.h"

#include <string>

#include "package/entry_inflater.h"
#include "package/package_walk.h"

namespace addon {
namespace {

// Inflates the entry's bytes and returns how many bytes they inflate to.
std::uint64_t InflatedSize(PackageWalk& walk, const WalkEntry& entry, EntryInflater& inflater) {
  std::uint64_t inflated = 0;
  const EntryInflater::Sink count = [&](std::span<const std::uint8_t> chunk) {
    inflated += chunk.size();
  };
  const std::uint64_t end = entry.offset + entry.size;
  try {
    for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes())
      inflater.Feed(bytes, count);
  } catch (const InflateError&) {
    const std::uint64_t where = entry.offset + inflater.BytesRead();
    if (inflater.StreamEnded()) {
      throw PackageFlaw(EntryLabel(entry) + ": zlib stream ends before its bytes do (" +
                            std::to_string(end - where) + " bytes left over)",
                        where, FlawKind::kStream);
    }
    throw PackageFlaw(EntryLabel(entry) + ": damaged zlib stream (" + inflater.ZlibMessage() + ")",
                      where, FlawKind::kStream);
  }
  try {
    inflater.Finish(count);
  } catch (const InflateError&) {
    throw PackageFlaw(EntryLabel(entry) + ": its bytes end before its zlib stream does", end, FlawKind::kStream);
  }
  return inflated;
}

VerifyProblem ProblemOf(const PackageFlaw& flaw) { return {flaw.what(), flaw.offset(), flaw.kind()}; }

// The entries after the list, each inflated; a damaged stream is noted on its entry and the
// next entry read all the same. A flaw of the layout ends the reading.
void ReadEntries(PackageWalk& walk, std::size_t count, PackageCheck& check) {
  EntryInflater inflater;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      const WalkEntry entry = walk.NextEntry();
      inflater.Reset();
      EntryInfo info{std::string(entry.name), static_cast<std::int32_t>(entry.size), entry.offset, 0, std::nullopt};
      try {
        info.InflatedSize = InflatedSize(walk, entry, inflater);
      } catch (const PackageFlaw& flaw) {
        info.damage = ProblemOf(flaw);
        if (!check.problem) check.problem = info.damage;
      }
      check.listing.entries.push_back(std::move(info));
    }
  } catch (const PackageFlaw& flaw) {
    check.stop = ProblemOf(flaw);
    if (!check.problem) check.problem = check.stop;
  }
}

}  // namespace

// The order of the checks is the walk's, so the first problem is the one a walk that ends
// at it would name: the trailer, then every line of the list, then the entries in order.
PackageCheck CheckPackage(const ByteSource& src) {
  PackageCheck check;
  PackageWalk walk(src, WalkRules::kVerifyLayout);
  std::size_t count = 0;
  try {
    check.listing.trailer = *walk.ReadTrailer();
    check.trailer_read = true;
    count = walk.ReadList();
  } catch (const PackageFlaw& flaw) {
    check.stop = check.problem = ProblemOf(flaw);
    if (!check.trailer_read) return check;
    count = walk.LinesReadAhead();
  }
  const std::optional<VerifyProblem> list_stop = check.stop;
  ReadEntries(walk, count, check);
  if (list_stop) check.stop = list_stop;  // no entry after the list's flaw was read
  return check;
}

}  // namespace addon
