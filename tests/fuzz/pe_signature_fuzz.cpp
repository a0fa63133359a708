// Fuzz target: FindCertificateTable and FindPackageEnd on any bytes. A table found ends
// exactly at the end of the input and its zero count is what the bytes before it hold; the
// package ends inside the file, at the table's start or in the zero bytes before it, and
// short of the table's start only where a trailer ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

void CheckFile(std::span<const std::uint8_t> input) {
  const MemorySource source(input);
  const auto table = FindCertificateTable(source);
  const std::uint64_t end = FindPackageEnd(source);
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
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  addon::CheckFile(std::span(data, size));
  return 0;
}
