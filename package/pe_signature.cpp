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

// Where the fields of a PE image sit: the DOS header, the file header and the optional header.
constexpr std::uint64_t kDosHeaderSize = 0x40;
constexpr std::uint64_t kNewHeaderPointer = 0x3C;  // e_lfanew
constexpr std::uint64_t kFileHeaderSize = 20;       // after the 4-byte "PE\0\0"
constexpr std::uint64_t kOptionalHeaderSizeField = 4 + 16;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kCheckSumOffset = 64;  // in the optional header, PE32 and PE32+ alike
constexpr std::uint64_t kCheckSumSize = 4;

// Reads `size` bytes at `offset`, or nullopt when they are not all inside the file.
std::optional<std::vector<std::uint8_t>> ReadInside(const ByteSource& file, std::uint64_t offset,
                                                    std::uint64_t size) {
  if (offset > file.Size() || size > file.Size() - offset) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  file.ReadAt(offset, bytes);
  return bytes;
}

std::uint32_t Little(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

std::optional<std::uint32_t> ReadWord(const ByteSource& file, std::uint64_t offset, int width) {
  const auto bytes = ReadInside(file, offset, width);
  if (!bytes) return std::nullopt;
  return Little(*bytes, 0, width);
}

// Where the data directories start inside the optional header, and where NumberOfRvaAndSizes sits.
struct DirectoryLayout {
  std::uint64_t count_at;
  std::uint64_t first_at;
};

std::optional<DirectoryLayout> LayoutFor(std::uint16_t optional_magic) {
  if (optional_magic == kPe32Magic) return DirectoryLayout{92, 96};
  if (optional_magic == kPe32PlusMagic) return DirectoryLayout{108, 112};
  return std::nullopt;
}

// File offset of the "PE\0\0" signature, when the file has one where e_lfanew points.
std::optional<std::uint64_t> PeSignatureOffset(const ByteSource& file) {
  const auto dos = ReadInside(file, 0, kDosHeaderSize);
  if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
  const std::uint64_t pe = Little(*dos, kNewHeaderPointer, 4);
  const auto signature = ReadInside(file, pe, 4);
  if (!signature || *signature != std::vector<std::uint8_t>{'P', 'E', 0, 0}) return std::nullopt;
  return pe;
}

// File offsets of the header fields signing writes.
struct SigningFields {
  std::uint64_t directory_at;
  std::uint64_t checksum_at;
};

// Where the security directory entry and the CheckSum are, when the headers hold both.
std::optional<SigningFields> SigningFieldOffsets(const ByteSource& file) {
  const auto pe_at = PeSignatureOffset(file);
  if (!pe_at) return std::nullopt;
  const std::uint64_t pe = *pe_at;
  const auto optional_size = ReadWord(file, pe + kOptionalHeaderSizeField, 2);
  const std::uint64_t optional_at = pe + 4 + kFileHeaderSize;
  const auto optional_magic = ReadWord(file, optional_at, 2);
  if (!optional_size || !optional_magic) return std::nullopt;
  const auto layout = LayoutFor(static_cast<std::uint16_t>(*optional_magic));
  if (!layout) return std::nullopt;
  const auto directory_count = ReadWord(file, optional_at + layout->count_at, 4);
  const std::uint64_t entry_at = layout->first_at + kSecurityDirectory * kDirectoryEntrySize;
  if (!directory_count || *directory_count <= kSecurityDirectory ||
      entry_at + kDirectoryEntrySize > *optional_size)
    return std::nullopt;
  return SigningFields{optional_at + entry_at, optional_at + kCheckSumOffset};
}

std::uint32_t CountZeroBytesBefore(const ByteSource& file, std::uint64_t offset) {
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
  const std::uint64_t begin = std::max(offset, at), end = std::min(offset + out.size(), at + size);
  for (std::uint64_t i = begin; i < end; ++i) out[i - offset] = 0;
}

}  // namespace

std::optional<CertificateTable> FindCertificateTable(const ByteSource& file) {
  const auto fields = SigningFieldOffsets(file);
  if (!fields) return std::nullopt;
  const auto entry = ReadInside(file, fields->directory_at, kDirectoryEntrySize);
  if (!entry) return std::nullopt;
  CertificateTable table;
  table.offset = Little(*entry, 0, 4);
  table.size = Little(*entry, 4, 4);
  // 64-bit sums: an offset near 2^32 must not wrap round to the file's size.
  if (table.offset == 0 || table.size == 0 || table.offset + table.size != file.Size())
    return std::nullopt;
  table.zero_bytes_before = CountZeroBytesBefore(file, table.offset);
  table.directory_at = fields->directory_at;
  table.checksum_at = fields->checksum_at;
  return table;
}

bool IsPeFile(const ByteSource& file) { return PeSignatureOffset(file).has_value(); }

std::uint64_t FindPackageEnd(const ByteSource& file) {
  const auto table = FindCertificateTable(file);
  if (!table) return file.Size();
  for (std::uint32_t padding = 0; padding <= table->zero_bytes_before; ++padding) {
    if (TrailerEndsAt(file, table->offset - padding)) return table->offset - padding;
  }
  return table->offset;
}

UnsignedImage::UnsignedImage(const ByteSource& file)
    : file_(file), table_(FindCertificateTable(file)), size_(table_ ? table_->offset : file.Size()) {
  // Summed while ReadAt still reads the field as zero, as the sum wants it.
  if (table_) checksum_ = ReadPeCheckSum(*this)->computed;
}

void UnsignedImage::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  SourcePrefix(file_, size_).ReadAt(offset, out);
  if (!table_) return;
  ZeroField(offset, out, table_->directory_at, kDirectoryEntrySize);
  ZeroField(offset, out, table_->checksum_at, kCheckSumSize);
  for (std::uint64_t i = 0; i < kCheckSumSize; ++i) {
    const std::uint64_t at = table_->checksum_at + i;
    if (at >= offset && at - offset < out.size()) {
      out[at - offset] = static_cast<std::uint8_t>(checksum_ >> (8 * i));
    }
  }
}

SourcePrefix::SourcePrefix(const ByteSource& whole, std::uint64_t size) : whole_(whole), size_(size) {
  if (size > whole.Size())
    throw std::out_of_range("a prefix of " + std::to_string(size) + " bytes of a " +
                            std::to_string(whole.Size()) + "-byte source");
}

void SourcePrefix::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset)
    throw std::out_of_range("read of " + std::to_string(out.size()) + " bytes at offset " +
                            std::to_string(offset) + " passes the end (" + std::to_string(size_) +
                            " bytes)");
  whole_.ReadAt(offset, out);
}

}  // namespace addon
