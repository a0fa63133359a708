// BuildPackage: a whole package built in memory for tests, compressed by the packer's own
// pipeline but laid out without the writer's name checks, so tests can also build packages
// the installer must refuse; and entries in memory for the compression pipeline.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "package/trailer.h"
#include "packing/compress_entries.h"

namespace addon {

using MemoryFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The entries of `files` for CompressEntries, each opened as a MemorySource over its
// content; `files` must outlive them.
std::vector<EntrySource> MemoryEntries(const MemoryFiles& files);

// Builds a whole package in memory: DataOffset = stub size, the list text in the order of
// `files`, one zlib stream per file at `level`, compressed as the packer compresses (on one
// thread), the padding PackageWriter adds, the trailer last: for fit names the bytes
// PackageWriter writes. Names and Folder are written as given, unchecked, so tests can also
// build packages the installer must refuse; an empty `files` gives a ListLength of 0.
// Throws std::invalid_argument for a trailer text over 255 bytes or a level outside 0-9.
std::vector<std::uint8_t> BuildPackage(std::span<const std::uint8_t> stub,
                                       const PackageTrailer& trailer, const MemoryFiles& files,
                                       int level = 9);

}  // namespace addon
