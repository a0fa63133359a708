// PackageFile: the file, its certificate table, and the package before it.
#include "tools/addon-pack/package_file.h"

#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/package_review.h"

namespace addon::pack {

PackageFile::PackageFile(const std::filesystem::path& path)
    : file_(path), table_(FindCertificateTable(file_)), package_(file_, FindPackageEnd(file_)) {}

std::string DescribeTable(const CertificateTable& table) {
  return "certificate table present, " + SizeAndBytes(table.size) + " at offset " +
         std::to_string(table.offset) + " (the signature is not checked)";
}

std::optional<std::string> TableWarning(const PackageFile& file) {
  if (!file.table()) return std::nullopt;
  const auto problem = CertificateTableProblem(file.whole(), *file.table());
  if (!problem) return std::nullopt;
  return "the certificate table is no list of WIN_CERTIFICATE entries: " + *problem;
}

std::string LayoutProblemText(const std::string& what, std::uint64_t offset) {
  if (what.starts_with("trailer magic is not") || what.starts_with("no package trailer"))
    return "not an add-on installer (no package found at its end)";
  return what + " (at offset " + std::to_string(offset) + ")";
}

std::uint64_t InstalledSize(const PackageListing& listing) {
  std::uint64_t total = 0;
  for (const EntryInfo& e : listing.entries) total += e.InflatedSize;
  return total;
}

}  // namespace addon::pack
