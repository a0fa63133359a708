// Fuzz target: DecodeTrailer on any bytes. A record decodes exactly when its Magic reads
// "Plus"; every decoded field is what the record's bytes say; and EncodeTrailer of a decoded
// trailer decodes to the same fields and keeps every byte that is not don't-care.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "package/trailer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/bytes.h"

namespace addon {
namespace {

using Record = std::span<const std::uint8_t>;

// Offsets of the four 256-byte text fields; each is a length byte and a 255-byte area.
constexpr std::size_t kTextFields[] = {kNameOffset, kVersionOffset, kKindOffset, kFolderOffset};

std::string FieldText(Record record, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(record.data() + at + 1), record[at]);
}

bool MagicReadsPlus(Record record) {
  return record[0] == 4 && record[1] == 'P' && record[2] == 'l' && record[3] == 'u' &&
         record[4] == 's';
}

bool SameFields(const PackageTrailer& a, const PackageTrailer& b) {
  return a.Name == b.Name && a.Version == b.Version && a.Kind == b.Kind &&
         a.Folder == b.Folder && a.DataOffset == b.DataOffset;
}

// The bytes a reader looks at: Magic's length byte and characters, each text field's length
// byte and its first `length` characters, and DataOffset.
bool SameMeaningfulBytes(Record a, Record b) {
  if (!std::equal(a.begin(), a.begin() + 5, b.begin())) return false;
  for (std::size_t at : kTextFields) {
    if (!std::equal(a.begin() + at, a.begin() + at + 1 + a[at], b.begin() + at)) return false;
  }
  return std::equal(a.begin() + kDataOffsetOffset, a.begin() + kDataOffsetOffset + 4,
                    b.begin() + kDataOffsetOffset);
}

void CheckRecord(Record record) {
  const auto decoded = DecodeTrailer(record);
  if (record.size() != kTrailerSize) {
    FUZZ_CHECK(!decoded, "a record of " + std::to_string(record.size()) + " bytes decoded");
    return;
  }
  FUZZ_CHECK(decoded.has_value() == MagicReadsPlus(record),
             "Magic " + fuzz::Shown(std::string(record.begin(), record.begin() + 9)));
  if (!decoded) return;

  FUZZ_CHECK(decoded->Name == FieldText(record, kNameOffset), "Name " + fuzz::Shown(decoded->Name));
  FUZZ_CHECK(decoded->Version == FieldText(record, kVersionOffset), "Version " + fuzz::Shown(decoded->Version));
  FUZZ_CHECK(decoded->Kind == FieldText(record, kKindOffset), "Kind " + fuzz::Shown(decoded->Kind));
  FUZZ_CHECK(decoded->Folder == FieldText(record, kFolderOffset), "Folder " + fuzz::Shown(decoded->Folder));
  FUZZ_CHECK(decoded->DataOffset == test::Int32At(record, kDataOffsetOffset), "DataOffset " + std::to_string(decoded->DataOffset));

  // Decoded texts are at most 255 bytes, so encoding them cannot throw.
  const auto encoded = EncodeTrailer(*decoded);
  const auto again = DecodeTrailer(encoded);
  FUZZ_CHECK(again.has_value(), "the encoded trailer does not decode");
  FUZZ_CHECK(SameFields(*again, *decoded), "the encoded trailer decodes to other fields");
  FUZZ_CHECK(SameMeaningfulBytes(record, encoded), "encoding changed a byte a reader looks at");
  FUZZ_CHECK(encoded == EncodeTrailer(*again), "equal trailers encode to different bytes");
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  addon::CheckRecord(std::span(data, size));
  // Only a 1037-byte input can decode, so each input is also judged cut or zero-padded to one
  // record; the padded copy lives on the stack, where ASan still sees a read past its end.
  std::array<std::uint8_t, addon::kTrailerSize> record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  addon::CheckRecord(record);
  return 0;
}
