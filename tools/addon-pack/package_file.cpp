// PackageFile: the file, its certificate table, and the package before it.
#include "tools/addon-pack/package_file.h"

#include "tools/addon-pack/amounts.h"

namespace addon::pack {

// Members are built in the order the class declares them, not the order written here; file_ must
// be declared first, as the other two read from it.
PackageFile::PackageFile(const std::filesystem::path& path)
    : file_(path), table_(FindCertificateTable(file_)), package_(file_, FindPackageEnd(file_)) {}

std::string DescribeTable(const CertificateTable& table) {
  return "certificate table present, " + SizeAndBytes(table.size) + " at offset " +
         std::to_string(table.offset) + " (the signature is not checked)";
}

// Walks the entries from the table's start and returns the first problem found, or nothing when
// the walk reaches the end. A table of size 0 has no problem.
std::optional<std::string> CertificateTableProblem(const ByteSource& file, const CertificateTable& table) {
  std::uint64_t at = 0;
  std::size_t number = 0;
  while (at < table.size) {
    ++number;
    const std::string entry = "its entry " + std::to_string(number) + " (at offset " +
                              std::to_string(table.offset + at) + ")";
    if (table.size - at < 8) return entry + " is cut short";
    std::uint8_t header[8];
    file.ReadAt(table.offset + at, header);
    // Header layout, little-endian: length in bytes 0 to 3, revision in 4 and 5, type in 6 and 7.
    // The length is unsigned, so a set top bit reads as a huge length and is refused below.
    const auto length = static_cast<std::uint32_t>(LoadInt32Le(std::span<const std::uint8_t, 4>(header, 4)));
    const unsigned revision = header[4] | header[5] << 8, type = header[6] | header[7] << 8;
    // The length includes the 8-byte header. A length of 0 let through would leave `at` unchanged
    // and the loop endless.
    if (length < 8 || length > table.size - at)
      return entry + " claims " + std::to_string(length) + " bytes, of " + std::to_string(table.size - at) + " left";
    if (revision != 0x0100 && revision != 0x0200) return entry + " has an unknown revision";
    if (type < 1 || type > 4) return entry + " has an unknown certificate type";
    // Entries start at multiples of 8 from the table's start: length 13 advances 16. Widening
    // first keeps the + 7 from wrapping.
    at += (static_cast<std::uint64_t>(length) + 7) / 8 * 8;
  }
  return std::nullopt;
}

std::optional<std::string> TableWarning(const PackageFile& file) {
  if (!file.table()) return std::nullopt;
  const auto problem = CertificateTableProblem(file.whole(), *file.table());
  if (!problem) return std::nullopt;
  return "the certificate table is no list of WIN_CERTIFICATE entries: " + *problem;
}

std::uint64_t InstalledSize(const PackageListing& listing) {
  std::uint64_t total = 0;
  for (const EntryInfo& e : listing.entries) total += e.InflatedSize;
  return total;
}

}  // namespace addon::pack
