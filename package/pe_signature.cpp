// Finding the certificate table of a signed PE file, the package's end before it, and the
// file as it was before signing.
#include "package/pe_signature.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/pe_image.h"
#include "package/trailer.h"

namespace addon {
namespace {

// Locates the certificate table at the end of a signed PE file, finds where the package before it
// ends, and presents the file without its signature. FindPackageEnd and UnsignedImage work from
// the table FindCertificateTable returns; without one they take the file whole. UnsignedImage
// reads through a SourcePrefix, which cuts the table off, then patches the header fields signing
// changed into each read.
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kCheckSumSize = 4;

// Reads `size` bytes at `offset`, or nullopt when they are not all inside the file.
std::optional<std::vector<std::uint8_t>> ReadInside(const ByteSource& file, std::uint64_t offset,
                                                    std::uint64_t size) {
  // Subtracting, rather than adding offset and size, keeps huge values from wrapping past the
  // test.
  if (offset > file.Size() || size > file.Size() - offset) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  file.ReadAt(offset, bytes);
  return bytes;
}

std::uint32_t CountZeroBytesBefore(const ByteSource& file, std::uint64_t offset) {
  // The span shrinks near the file's start, so offset - span cannot wrap.
  const std::uint64_t span = std::min<std::uint64_t>(offset, kMaxSignaturePadding);
  const auto bytes = ReadInside(file, offset - span, span);
  std::uint32_t zeros = 0;
  while (zeros < span && (*bytes)[span - 1 - zeros] == 0) ++zeros;
  return zeros;
}

bool TrailerEndsAt(const ByteSource& file, std::uint64_t end) {
  if (end < kTrailerSize) return false;
  const auto bytes = ReadInside(file, end - kTrailerSize, kTrailerSize);
  return bytes && DecodeTrailer(*bytes).has_value();
}

// Zeroes the bytes of `out` (read at `offset`) that belong to the field [at, at + size).
void ZeroField(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t at, std::uint64_t size) {
  // Reading 16 bytes at 100 over an 8-byte field at 112 gives 112 to 116 and clears out[12] to
  // out[15]; without an overlap the loop does nothing.
  const std::uint64_t begin = std::max(offset, at), end = std::min(offset + out.size(), at + size);
  for (std::uint64_t i = begin; i < end; ++i) out[i - offset] = 0;
}

}  // namespace

std::optional<CertificateTable> FindCertificateTable(const ByteSource& file) {
  const auto headers = ReadPeHeaders(file);
  const auto directory_at = headers ? headers->DirectoryAt(kSecurityDirectory) : std::nullopt;
  const auto offset = directory_at ? ReadLittleEndian(file, *directory_at, 4) : std::nullopt;
  const auto size = directory_at ? ReadLittleEndian(file, *directory_at + 4, 4) : std::nullopt;
  if (!offset || !size) return std::nullopt;
  CertificateTable table;
  table.offset = *offset;
  table.size = *size;
  // 64-bit sums: an offset near 2^32 must not wrap round to the file's size.
  if (table.offset == 0 || table.size == 0 || table.offset + table.size != file.Size())
    return std::nullopt;
  table.zero_bytes_before = CountZeroBytesBefore(file, table.offset);
  table.directory_at = *directory_at;
  table.checksum_at = headers->checksum_at();
  return table;
}

bool IsPeFile(const ByteSource& file) { return PeOptionalHeaderAt(file).has_value(); }

std::uint64_t FindPackageEnd(const ByteSource& file) {
  const auto table = FindCertificateTable(file);
  if (!table) return file.Size();
  // Fewest zeros first, because the trailer may itself end in zeros: with the table at 4096 and 5
  // bytes of padding, 4096 down to 4091 are tried, even if zero_bytes_before is 7.
  for (std::uint32_t padding = 0; padding <= table->zero_bytes_before; ++padding) {
    if (TrailerEndsAt(file, table->offset - padding)) return table->offset - padding;
  }
  return table->offset;
}

UnsignedImage::UnsignedImage(const ByteSource& file)
    : UnsignedImage(file, FindCertificateTable(file), file.Size()) {}

UnsignedImage::UnsignedImage(const ByteSource& file, const std::optional<CertificateTable>& table,
                             std::uint64_t size)
    : table_(table), prefix_(file, table ? std::min(table->offset, size) : size) {
  // Summed before checksum_ is set: the sum reads the field as zero whatever it holds.
  if (!table_) return;
  // Reads through this object's own ReadAt, so the sum covers the cut file with its directory
  // entry already zeroed. It yields nothing when the part ends before or inside the CheckSum
  // field.
  if (const auto sum = ReadPeCheckSum(*this)) checksum_ = sum->computed;
}

void UnsignedImage::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  prefix_.ReadAt(offset, out);
  if (!table_) return;
  ZeroField(offset, out, table_->directory_at, kDirectoryEntrySize);
  if (!checksum_) return;
  // Goes byte by byte because a read may begin or end inside the field; the lowest byte comes
  // first, so 0x00012345 is stored as 45 23 01 00.
  for (std::uint64_t i = 0; i < kCheckSumSize; ++i) {
    const std::uint64_t at = table_->checksum_at + i;
    if (at >= offset && at - offset < out.size()) {
      out[at - offset] = static_cast<std::uint8_t>(*checksum_ >> (8 * i));
    }
  }
}

SourcePrefix::SourcePrefix(const ByteSource& whole, std::uint64_t size) : whole_(whole), size_(size) {
  if (size > whole.Size())
    throw std::out_of_range("a prefix of " + std::to_string(size) + " bytes of a " +
                            std::to_string(whole.Size()) + "-byte source");
}

void SourcePrefix::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Without this test a read could run on past the cut into the rest of the whole source, such as
  // the certificate table.
  if (offset > size_ || out.size() > size_ - offset)
    throw std::out_of_range("read of " + std::to_string(out.size()) + " bytes at offset " +
                            std::to_string(offset) + " passes the end (" + std::to_string(size_) +
                            " bytes)");
  whole_.ReadAt(offset, out);
}

}  // namespace addon
