// Portable read-side check of a whole package's layout: CheckPackage holds it to every
// validity rule of the format but those of its names (the review's, package_review.h) and
// describes what it carries. Reads through a ByteSource in bounded pieces, so a large
// package is never held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/package_walk.h"
#include "package/trailer.h"

namespace addon {

// The first problem found and the file offset it was found at.
struct VerifyProblem {
  std::string what;
  std::uint64_t offset;
  FlawKind kind = FlawKind::kLayout;
  bool operator==(const VerifyProblem&) const = default;
};

struct EntryInfo {
  std::string EntryName;
  std::int32_t EntrySize;      // compressed bytes, as the list states
  std::uint64_t Offset;        // where the entry's bytes begin in the file
  std::uint64_t InflatedSize;  // bytes the entry inflates to; 0 for a damaged one
  // Where its zlib stream is damaged, in verify's words; nullopt for a sound entry.
  std::optional<VerifyProblem> damage = std::nullopt;
};

struct PackageListing {
  PackageTrailer trailer;
  std::vector<EntryInfo> entries;
};

// Verifying and listing in one pass: `listing` is complete when `problem` is empty. A
// damaged package still gives what can be read of it: the trailer (when `trailer_read`),
// and every entry whose line and bytes can be read, one with a damaged zlib stream
// included (its `damage` says where); the entries after such a one are read on.
struct PackageCheck {
  std::optional<VerifyProblem> problem;  // the first broken rule
  PackageListing listing;
  bool trailer_read = false;
  // The broken rule that ended the reading (in the trailer, the list or an entry's line or
  // bytes): nothing after the entries listed can be read. Nullopt when every entry was.
  std::optional<VerifyProblem> stop;
};
// The rules: the trailer is the last 1037 bytes with Magic "Plus"; DataOffset >= 0;
// ListLength >= 1; every line holds '|'; every size reads >= 1; the list and the entries
// end at or before the trailer; every entry is exactly one complete zlib stream (Adler-32
// checked, nothing after the stream's end). A list text with no lines (first byte NUL) is
// a problem too: it installs nothing. Folder and names are left unchecked.
PackageCheck CheckPackage(const ByteSource& src);

}  // namespace addon
