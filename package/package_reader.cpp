// Whole-package reading for `verify` and `list`: the package walk under `verify`'s rules,
// with every entry inflated to check that it is exactly one zlib stream.
#include "package/package_reader.h"

#include <stdexcept>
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
                        where);
    }
    throw PackageFlaw(EntryLabel(entry) + ": damaged zlib stream (" + inflater.ZlibMessage() + ")",
                      where);
  }
  try {
    inflater.Finish(count);
  } catch (const InflateError&) {
    throw PackageFlaw(EntryLabel(entry) + ": its bytes end before its zlib stream does", end);
  }
  return inflated;
}

PackageListing WalkAndInflate(const ByteSource& src, WalkRules rules = WalkRules::kVerify) {
  PackageWalk walk(src, rules);
  PackageListing listing;
  listing.trailer = *walk.ReadTrailer();
  const std::size_t count = walk.ReadList();
  EntryInflater inflater;
  for (std::size_t i = 0; i < count; ++i) {
    const WalkEntry entry = walk.NextEntry();
    inflater.Reset();
    const std::uint64_t inflated = InflatedSize(walk, entry, inflater);
    listing.entries.push_back({std::string(entry.name), static_cast<std::int32_t>(entry.size),
                               entry.offset, inflated});
  }
  return listing;
}

}  // namespace

PackageCheck CheckPackage(const ByteSource& src, WalkRules rules) {
  try {
    return {std::nullopt, WalkAndInflate(src, rules)};
  } catch (const PackageFlaw& flaw) {
    return {VerifyProblem{flaw.what(), flaw.offset()}, {}};
  }
}

std::optional<VerifyProblem> VerifyPackage(const ByteSource& src) {
  return CheckPackage(src).problem;
}

PackageListing ListPackage(const ByteSource& src, WalkRules rules) {
  try {
    return WalkAndInflate(src, rules);
  } catch (const PackageFlaw& flaw) {
    throw std::runtime_error(std::string(flaw.what()) + " (at offset " +
                             std::to_string(flaw.offset()) + ")");
  }
}

}  // namespace addon
