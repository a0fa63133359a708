// Fuzz target: FindCertificateTable and FindPackageEnd on any bytes. A table found ends
// exactly at the end of the input and its zero count is what the bytes before it hold; the
// package ends inside the file, at the table's start or in the zero bytes before it, and
// short of the table's start only where a trailer ends. The file before signing reads to
// the table's start, and it and the part before the package read as the file's own bytes
// but for the fields signing wrote; the CheckSum field read lies inside the file, and a
// version read is four numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/pe_image.h"
#include "package/pe_signature.h"
#include "package/trailer.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

std::uint32_t ZerosBefore(std::span<const std::uint8_t> input, std::uint64_t offset) {
  std::uint32_t zeros = 0;
  while (zeros < kMaxSignaturePadding && zeros < offset && input[offset - 1 - zeros] == 0) ++zeros;
  return zeros;
}

void CheckImage(const MemorySource& source) {
  if (const auto sum = ReadPeCheckSum(source)) {
    FUZZ_CHECK(sum->at + 4 <= source.Size(), "CheckSum at " + std::to_string(sum->at));
  }
  if (const auto version = PeFileVersion(source)) {
    FUZZ_CHECK(std::count(version->begin(), version->end(), '.') == 3 &&
                   version->find_first_not_of("0123456789.") == std::string::npos,
               "version " + *version);
  }
}

// The first `size` bytes as before signing: the file's own bytes but for the two fields
// signing wrote.
void CheckBeforeSigning(std::span<const std::uint8_t> input, const CertificateTable& table, std::uint64_t size) {
  const MemorySource source(input);
  const UnsignedImage part(source, table, size);
  FUZZ_CHECK(part.Size() == size, "a part of " + std::to_string(size) + " bytes has " + std::to_string(part.Size()));
  std::vector<std::uint8_t> bytes(size);
  part.ReadAt(0, bytes);
  const auto inside = [](std::uint64_t i, std::uint64_t at, std::uint64_t length) { return i >= at && i - at < length; };
  for (std::uint64_t i = 0; i < size; ++i) {
    if (inside(i, table.directory_at, 8) || inside(i, table.checksum_at, 4)) continue;
    FUZZ_CHECK(bytes[i] == input[i], "byte " + std::to_string(i) + " of " + std::to_string(size) + " changed");
  }
}

void CheckFile(std::span<const std::uint8_t> input) {
  const MemorySource source(input);
  CheckImage(source);
  const auto table = FindCertificateTable(source);
  const std::uint64_t end = FindPackageEnd(source);
  const UnsignedImage before_signing(source);
  FUZZ_CHECK(before_signing.Size() == (table ? table->offset : input.size()),
             "the file before signing has " + std::to_string(before_signing.Size()) + " bytes");
  if (!table) {
    FUZZ_CHECK(end == input.size(), "an unsigned file ends at " + std::to_string(end));
    return;
  }
  FUZZ_CHECK(table->offset > 0 && table->size > 0 && table->offset + table->size == input.size(),
             "table at " + std::to_string(table->offset) + ", " + std::to_string(table->size) + " bytes");
  FUZZ_CHECK(table->zero_bytes_before == ZerosBefore(input, table->offset),
             std::to_string(table->zero_bytes_before) + " zero bytes counted");
  FUZZ_CHECK(end <= table->offset && end + table->zero_bytes_before >= table->offset,
             "package end " + std::to_string(end) + " for a table at " + std::to_string(table->offset));
  if (end < table->offset) {
    FUZZ_CHECK(end >= kTrailerSize && DecodeTrailer(input.subspan(end - kTrailerSize, kTrailerSize)),
               "no trailer ends at " + std::to_string(end));
  }
  CheckBeforeSigning(input, *table, end);
  CheckBeforeSigning(input, *table, table->offset);
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  addon::CheckFile(std::span(data, size));
  return 0;
}
