// Decoding and encoding of the 1037-byte PackageTrailer.
#include "package/trailer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "package/byte_io.h"

namespace addon {
namespace {

// Converts between the fixed-size package record and PackageTrailer. DecodeTrailer checks the size
// and the magic before it takes the other text fields through ReadText; EncodeTrailer starts from
// a zeroed record and fills the same offsets through WriteText, so what it writes decodes to the
// same values.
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
  // Tested before anything is written, as a longer text would run into the next field: Name's area
  // ends at 9 + 1 + 255 = 265, where Version starts.
  if (text.size() > area) {
    throw std::invalid_argument(std::string(field) + " is longer than " + std::to_string(area) +
                                " bytes");
  }
  record[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

}  // namespace

std::optional<PackageTrailer> DecodeTrailer(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kTrailerSize) return std::nullopt;
  // An empty optional compares unequal to kMagic, so a length byte over 8 is rejected here too.
  if (ReadText(bytes, kMagicOffset, kMagicArea) != kMagic) return std::nullopt;
  PackageTrailer t;
  // Dereferenced untested: a length byte is at most 255, which is kMaxTextLength, so ReadText
  // cannot return nullopt for these fields.
  t.Name = *ReadText(bytes, kNameOffset, kMaxTextLength);
  t.Version = *ReadText(bytes, kVersionOffset, kMaxTextLength);
  t.Kind = *ReadText(bytes, kKindOffset, kMaxTextLength);
  t.DataOffset = LoadInt32Le(bytes.subspan<kDataOffsetOffset, 4>());
  t.Folder = *ReadText(bytes, kFolderOffset, kMaxTextLength);
  return t;
}

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PackageTrailer& t) {
  std::array<std::uint8_t, kTrailerSize> record{};
  WriteText(record, kMagicOffset, kMagicArea, kMagic, "Magic");
  WriteText(record, kNameOffset, kMaxTextLength, t.Name, "Name");
  WriteText(record, kVersionOffset, kMaxTextLength, t.Version, "Version");
  WriteText(record, kKindOffset, kMaxTextLength, t.Kind, "Kind");
  StoreInt32Le(t.DataOffset, std::span(record).subspan<kDataOffsetOffset, 4>());
  WriteText(record, kFolderOffset, kMaxTextLength, t.Folder, "Folder");
  return record;
}

}  // namespace addon
