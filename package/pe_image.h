// The one reader of a PE program's headers (the signature check finds its certificate table
// through it), and what the packer reads from the headers and resources to tell which stub
// an installer was built on: the optional header's CheckSum and the version resource's
// file version. Pure code on a ByteSource: both builds. Nothing here trusts the file: every
// offset is checked against its size, and a file that is not as expected gives nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/byte_io.h"

namespace addon {

// A little-endian field of `width` bytes (1 to 4) at `offset`; nullopt when it is not all
// inside the file.
std::optional<std::uint32_t> ReadLittleEndian(const ByteSource& file, std::uint64_t offset, int width);

// The file offset of the optional header, when `image` begins with "MZ" and holds "PE\0\0"
// where e_lfanew points.
std::optional<std::uint64_t> PeOptionalHeaderAt(const ByteSource& image);

// Where the parts of a PE image's headers sit (file offsets) and how many there are.
struct PeHeaders {
  std::uint64_t optional_at = 0;      // the optional header
  std::uint32_t optional_size = 0;    // SizeOfOptionalHeader
  std::uint32_t section_count = 0;    // NumberOfSections
  std::uint32_t directory_count = 0;  // NumberOfRvaAndSizes
  std::uint64_t directories_at = 0;   // data directory 0, where the optional header's kind puts it

  // The optional header's CheckSum field (4 bytes), PE32 and PE32+ alike.
  std::uint64_t checksum_at() const;
  // Data directory entry `index` (8 bytes: address and size), when the optional header
  // counts it and is long enough to hold it.
  std::optional<std::uint64_t> DirectoryAt(std::uint32_t index) const;
  // The section table, right after the optional header (40 bytes a section).
  std::uint64_t section_table_at() const { return optional_at + optional_size; }
};

// The headers of `image`; nullopt when it is no PE program (see PeOptionalHeaderAt), its
// optional header is neither PE32 nor PE32+, or the fields above are cut short.
std::optional<PeHeaders> ReadPeHeaders(const ByteSource& image);

// A section table entry: where the section sits in memory (RVA) and in the file.
struct PeSection {
  std::uint32_t address, virtual_size, raw_offset, raw_size;
};

// The section table of `image`; nullopt when it is cut short.
std::optional<std::vector<PeSection>> ReadPeSections(const ByteSource& image, const PeHeaders& headers);

// The file offset of `rva`, when a section holds it in bytes present in the file.
std::optional<std::uint64_t> PeFileOffset(const std::vector<PeSection>& sections, std::uint32_t rva);

// The CheckSum field of a PE image: where it sits, what it holds, and what it should hold
// for exactly these bytes. The sum is Windows' image checksum: the 16-bit little-endian
// words of the whole file (a last odd byte padded with zero; the field itself read as
// zero) added with the carry folded back in, then the file's length added.
struct PeCheckSum {
  std::uint64_t at = 0;
  std::uint32_t stored = 0;
  std::uint32_t computed = 0;
};
std::optional<PeCheckSum> ReadPeCheckSum(const ByteSource& image);

// The file version of the version resource (VS_FIXEDFILEINFO of the first RT_VERSION
// resource), as "a.b.c.d"; nullopt for a file that is no PE program or has no readable
// version resource.
std::optional<std::string> PeFileVersion(const ByteSource& image);

}  // namespace addon
