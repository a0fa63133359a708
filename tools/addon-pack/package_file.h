// A package file as `list` and `verify` read it: the package in front of the certificate
// table a signing tool appended, or the whole file when it is unsigned.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "package/pe_signature.h"

namespace addon::pack {

class PackageFile {
 public:
  // Throws std::runtime_error naming the path when it cannot be opened.
  explicit PackageFile(const std::filesystem::path& path);
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // The bytes up to the package's end (FindPackageEnd); offsets are the file's own.
  const ByteSource& package() const { return package_; }
  const std::optional<CertificateTable>& table() const { return table_; }
  // The whole file, certificate table included.
  const ByteSource& whole() const { return file_; }

 private:
  FileSource file_;
  std::optional<CertificateTable> table_;
  SourcePrefix package_;
};

// "certificate table present, N bytes at offset X (the signature is not checked)", for a
// signed file's listing and verdict.
std::string DescribeTable(const CertificateTable& table);

// The bytes a package's entries inflate to: what an install writes.
std::uint64_t InstalledSize(const PackageListing& listing);

// Whether a certificate table reads as the WIN_CERTIFICATE entries a signing tool writes
// (each a length of at least 8 that stays in the table, a known revision and type, the
// next one 8-byte aligned); nullopt when it does, else what is wrong. The signature inside
// is not checked.
std::optional<std::string> CertificateTableProblem(const ByteSource& file, const CertificateTable& table);

// What is wrong with a signed file's certificate table, when it does not read as the
// WIN_CERTIFICATE entries a signing tool writes (CertificateTableProblem): a warning, since
// the installer reads the package in front of it all the same.
std::optional<std::string> TableWarning(const PackageFile& file);

}  // namespace addon::pack
