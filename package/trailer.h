// PackageTrailer: the packed 1037-byte record that ends every package file, and its
// byte-exact decoding and encoding. The trailer alone says where the rest of the package is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace addon {

// 9 (Magic) + 3 * 256 (Name, Version, Kind) + 4 (DataOffset) + 256 (Folder); no alignment gaps.
inline constexpr std::size_t kTrailerSize = 1037;

// Field offsets inside the record.
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kNameOffset = 9;
inline constexpr std::size_t kVersionOffset = 265;
inline constexpr std::size_t kKindOffset = 521;
inline constexpr std::size_t kDataOffsetOffset = 777;
inline constexpr std::size_t kFolderOffset = 781;
// Longest text a 256-byte field holds (its first byte is the length).
inline constexpr std::size_t kMaxTextLength = 255;

struct PackageTrailer {
  std::string Name, Version, Kind, Folder;
  std::int32_t DataOffset = 0;  // offset of ListLength from the start of the file
};

// nullopt when bytes.size() != kTrailerSize or Magic does not read "Plus"
// (length byte exactly 4, "Plus" compared case-sensitively). Bytes of a text area past
// its length are ignored.
std::optional<PackageTrailer> DecodeTrailer(std::span<const std::uint8_t> bytes);

// Magic "Plus"; every don't-care byte is zero, so equal trailers encode to equal bytes.
// Throws std::invalid_argument naming the field when a text is over 255 bytes.
std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PackageTrailer& t);

}  // namespace addon
