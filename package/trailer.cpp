// Decoding and encoding of the 1037-byte PackageTrailer.
#include "package/trailer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace addon {
namespace {

constexpr std::string_view kMagic = "Plus";
constexpr std::size_t kMagicArea = 8;

// A length-prefixed text field whose area holds `area` characters. The 255-character
// fields' length byte cannot reach past the area; Magic's can, and then is no match.
std::optional<std::string> ReadText(std::span<const std::uint8_t> record, std::size_t at,
                                    std::size_t area) {
  const std::size_t length = record[at];
  if (length > area) return std::nullopt;
  const auto* first = reinterpret_cast<const char*>(record.data() + at + 1);
  return std::string(first, length);
}

void WriteText(std::span<std::uint8_t> record, std::size_t at, std::size_t area,
               std::string_view text, const char* field) {
  if (text.size() > area) {
    throw std::invalid_argument(std::string(field) + " is longer than " + std::to_string(area) +
                                " bytes");
  }
  record[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::int32_t ReadInt32(std::span<const std::uint8_t> record, std::size_t at) {
  const std::uint32_t value = std::uint32_t{record[at]} | std::uint32_t{record[at + 1]} << 8 |
                              std::uint32_t{record[at + 2]} << 16 |
                              std::uint32_t{record[at + 3]} << 24;
  return static_cast<std::int32_t>(value);
}

void WriteInt32(std::span<std::uint8_t> record, std::size_t at, std::int32_t signed_value) {
  const auto value = static_cast<std::uint32_t>(signed_value);
  for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<PackageTrailer> DecodeTrailer(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kTrailerSize) return std::nullopt;
  if (ReadText(bytes, kMagicOffset, kMagicArea) != kMagic) return std::nullopt;
  PackageTrailer t;
  t.Name = *ReadText(bytes, kNameOffset, kMaxTextLength);
  t.Version = *ReadText(bytes, kVersionOffset, kMaxTextLength);
  t.Kind = *ReadText(bytes, kKindOffset, kMaxTextLength);
  t.DataOffset = ReadInt32(bytes, kDataOffsetOffset);
  t.Folder = *ReadText(bytes, kFolderOffset, kMaxTextLength);
  return t;
}

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PackageTrailer& t) {
  std::array<std::uint8_t, kTrailerSize> record{};
  WriteText(record, kMagicOffset, kMagicArea, kMagic, "Magic");
  WriteText(record, kNameOffset, kMaxTextLength, t.Name, "Name");
  WriteText(record, kVersionOffset, kMaxTextLength, t.Version, "Version");
  WriteText(record, kKindOffset, kMaxTextLength, t.Kind, "Kind");
  WriteInt32(record, kDataOffsetOffset, t.DataOffset);
  WriteText(record, kFolderOffset, kMaxTextLength, t.Folder, "Folder");
  return record;
}

}  // namespace addon
