// Reading a PE image's headers, its CheckSum and its version resource: the headers, the
// section table (to turn the resource directory's addresses into file offsets) and three
// levels of the resource directory (type, name, language).
#include "package/pe_image.h"

#include <algorithm>
#include <span>
#include <vector>

namespace addon {
namespace {

constexpr std::uint64_t kNewHeaderPointer = 0x3C;  // e_lfanew
constexpr std::uint64_t kFileHeaderSize = 20;       // after the 4-byte "PE\0\0"
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kCheckSumOffset = 64;  // in the optional header, PE32 and PE32+ alike
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kSubdirectoryBit = 0x80000000;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// Resource directories nest three deep; a deeper chain is a loop or garbage.
constexpr int kResourceLevels = 3;

// Little-endian reads that fail (nullopt) rather than read outside the file.
class Reader {
 public:
  explicit Reader(const ByteSource& file) : file_(file) {}

  std::optional<std::uint32_t> Word(std::uint64_t offset, int width) const {
    return ReadLittleEndian(file_, offset, width);
  }

 private:
  const ByteSource& file_;
};

// The OffsetToData of the directory entry for `id` at `directory` (any entry when `id` is
// empty: the first one), with IDs after the named entries.
std::optional<std::uint32_t> EntryOf(const Reader& read, std::uint64_t directory,
                                     std::optional<std::uint32_t> id) {
  const auto named = read.Word(directory + 12, 2), ids = read.Word(directory + 14, 2);
  if (!named || !ids) return std::nullopt;
  const std::uint32_t count = *named + *ids;
  for (std::uint32_t i = id ? *named : 0; i < count; ++i) {
    const std::uint64_t entry = directory + 16 + std::uint64_t{i} * 8;
    const auto name = read.Word(entry, 4), data = read.Word(entry + 4, 4);
    if (!name || !data) return std::nullopt;
    if (!id || *name == *id) return *data;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<PeSection>> ReadPeSections(const ByteSource& file, const PeHeaders& headers) {
  const Reader read(file);
  std::vector<PeSection> sections;
  for (std::uint32_t i = 0; i < headers.section_count; ++i) {
    const std::uint64_t at = headers.section_table_at() + i * kSectionHeaderSize;
    const auto virtual_size = read.Word(at + 8, 4), address = read.Word(at + 12, 4);
    const auto raw_size = read.Word(at + 16, 4), raw_offset = read.Word(at + 20, 4);
    if (!virtual_size || !address || !raw_size || !raw_offset) return std::nullopt;
    sections.push_back({*address, *virtual_size, *raw_offset, *raw_size});
  }
  return sections;
}

std::optional<std::uint64_t> PeFileOffset(const std::vector<PeSection>& sections, std::uint32_t rva) {
  for (const PeSection& s : sections) {
    const std::uint32_t present = std::min(s.virtual_size ? s.virtual_size : s.raw_size, s.raw_size);
    if (rva >= s.address && rva - s.address < present) return std::uint64_t{s.raw_offset} + (rva - s.address);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadLittleEndian(const ByteSource& file, std::uint64_t offset, int width) {
  if (offset > file.Size() || static_cast<std::uint64_t>(width) > file.Size() - offset) return std::nullopt;
  std::uint8_t bytes[4];
  file.ReadAt(offset, std::span(bytes, width));
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::optional<std::uint64_t> PeOptionalHeaderAt(const ByteSource& image) {
  const Reader read(image);
  const auto mz = read.Word(0, 2);
  const auto pe = read.Word(kNewHeaderPointer, 4);
  if (!mz || *mz != 0x5A4D || !pe) return std::nullopt;  // "MZ"
  const auto signature = read.Word(*pe, 4);
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  return std::uint64_t{*pe} + 4 + kFileHeaderSize;
}

std::uint64_t PeHeaders::checksum_at() const { return optional_at + kCheckSumOffset; }

std::optional<std::uint64_t> PeHeaders::DirectoryAt(std::uint32_t index) const {
  // Counted from the optional header's start, which SizeOfOptionalHeader bounds.
  const std::uint64_t entry_end = directories_at - optional_at + (index + std::uint64_t{1}) * kDirectoryEntrySize;
  if (index >= directory_count || entry_end > optional_size) return std::nullopt;
  return directories_at + std::uint64_t{index} * kDirectoryEntrySize;
}

std::optional<PeHeaders> ReadPeHeaders(const ByteSource& image) {
  const Reader read(image);
  const auto optional_at = PeOptionalHeaderAt(image);
  if (!optional_at) return std::nullopt;
  const std::uint64_t file_header = *optional_at - kFileHeaderSize;
  const auto section_count = read.Word(file_header + 2, 2);
  const auto optional_size = read.Word(file_header + 16, 2);
  const auto magic = read.Word(*optional_at, 2);
  if (!section_count || !optional_size || !magic) return std::nullopt;
  std::uint64_t count_at, first_at;
  if (*magic == 0x10B) {
    count_at = 92, first_at = 96;  // PE32
  } else if (*magic == 0x20B) {
    count_at = 108, first_at = 112;  // PE32+
  } else {
    return std::nullopt;
  }
  const auto directory_count = read.Word(*optional_at + count_at, 4);
  if (!directory_count) return std::nullopt;
  return PeHeaders{*optional_at, *optional_size, *section_count, *directory_count, *optional_at + first_at};
}

std::optional<PeCheckSum> ReadPeCheckSum(const ByteSource& image) {
  const auto optional_at = PeOptionalHeaderAt(image);
  if (!optional_at) return std::nullopt;
  PeCheckSum sum;
  sum.at = *optional_at + kCheckSumOffset;
  const auto stored = Reader(image).Word(sum.at, 4);
  if (!stored) return std::nullopt;
  sum.stored = *stored;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  bool odd = false;  // a chunk ended inside a word: its low byte is in `low`
  std::uint32_t low = 0;
  ReadInChunks(image, [&](std::span<const std::uint8_t> chunk) {
    for (const std::uint8_t byte : chunk) {
      const std::uint32_t value = offset >= sum.at && offset < sum.at + 4 ? 0 : byte;
      ++offset;
      if (!odd) {
        low = value;
        odd = true;
        continue;
      }
      odd = false;
      total += low | value << 8;
      total = (total & 0xFFFF) + (total >> 16);
    }
  });
  if (odd) {
    total += low;
    total = (total & 0xFFFF) + (total >> 16);
  }
  total = (total & 0xFFFF) + (total >> 16);
  sum.computed = static_cast<std::uint32_t>(total + image.Size());
  return sum;
}

std::optional<std::string> PeFileVersion(const ByteSource& image) {
  const Reader read(image);
  const auto headers = ReadPeHeaders(image);
  const auto resource_entry = headers ? headers->DirectoryAt(kResourceDirectory) : std::nullopt;
  const auto resource_rva = resource_entry ? read.Word(*resource_entry, 4) : std::nullopt;
  const auto sections = resource_rva ? ReadPeSections(image, *headers) : std::nullopt;
  if (!sections || *resource_rva == 0) return std::nullopt;
  const auto root = PeFileOffset(*sections, *resource_rva);
  if (!root) return std::nullopt;
  // Type RT_VERSION, then its first name and its first language.
  std::uint64_t directory = *root;
  std::optional<std::uint32_t> data;
  for (int level = 0; level < kResourceLevels; ++level) {
    data = EntryOf(read, directory, level == 0 ? std::optional(kVersionType) : std::nullopt);
    if (!data) return std::nullopt;
    const bool subdirectory = (*data & kSubdirectoryBit) != 0;
    if (subdirectory != (level < kResourceLevels - 1)) return std::nullopt;
    directory = *root + (*data & ~kSubdirectoryBit);
  }
  // The data entry: the RVA and size of the VS_VERSIONINFO block.
  const auto block_rva = read.Word(directory, 4), block_size = read.Word(directory + 4, 4);
  if (!block_rva || !block_size) return std::nullopt;
  const auto block = PeFileOffset(*sections, *block_rva);
  // wLength, wValueLength, wType, the key L"VS_VERSION_INFO" with its zero (32 bytes),
  // padding to 4 bytes: the fixed part starts 40 bytes in and holds 52.
  constexpr std::uint32_t kFixedAt = 40, kFixedSize = 52;
  if (!block || *block_size < kFixedAt + kFixedSize) return std::nullopt;
  const auto signature = read.Word(*block + kFixedAt, 4);
  const auto most = read.Word(*block + kFixedAt + 8, 4), least = read.Word(*block + kFixedAt + 12, 4);
  if (!signature || *signature != kFixedInfoSignature || !most || !least) return std::nullopt;
  return std::to_string(*most >> 16) + "." + std::to_string(*most & 0xFFFF) + "." +
         std::to_string(*least >> 16) + "." + std::to_string(*least & 0xFFFF);
}

}  // namespace addon
