// PackageFile: the file, its certificate table, and the package before it.
#include "tools/addon-pack/package_file.h"

namespace addon::pack {

PackageFile::PackageFile(const std::filesystem::path& path)
    : file_(path), table_(FindCertificateTable(file_)), package_(file_, FindPackageEnd(file_)) {}

std::string DescribeTable(const CertificateTable& table) {
  return "certificate table present, " + std::to_string(table.size) + " bytes at offset " +
         std::to_string(table.offset) + " (the signature is not checked)";
}

std::string LayoutProblemText(const std::string& what, std::uint64_t offset) {
  if (what.starts_with("trailer magic is not") || what.starts_with("no package trailer"))
    return "not an add-on installer (no package found at its end)";
  return what + " (at offset " + std::to_string(offset) + ")";
}

}  // namespace addon::pack
