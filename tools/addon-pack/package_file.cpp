// PackageFile: the file, its certificate table, and the package before it.
#include "tools/addon-pack/package_file.h"

namespace addon::pack {

PackageFile::PackageFile(const std::filesystem::path& path)
    : file_(path), table_(FindCertificateTable(file_)), package_(file_, FindPackageEnd(file_)) {}

std::string DescribeTable(const CertificateTable& table) {
  return "certificate table of " + std::to_string(table.size) + " bytes at offset " +
         std::to_string(table.offset);
}

}  // namespace addon::pack
