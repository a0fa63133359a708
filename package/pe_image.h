// What the packer reads from the headers and resources of a PE program, to tell which stub
// an installer was built on: the optional header's CheckSum and the version resource's
// file version. Pure code on a ByteSource: both builds. Nothing here trusts the file: every
// offset is checked against its size, and a file that is not as expected gives nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/byte_io.h"

namespace addon {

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
