// Installers signed by osslsigncode with a throw-away self-signed certificate made here:
// the certificate table is found, and the package in front of it reads as it did before
// signing, for package lengths that need the signing tool's padding and ones that do not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "package/byte_io.h"
#include "package/package_reader.h"
#include "package/pe_signature.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The exit code of a shell command line (its output goes to `log`).
int Shell(const std::string& command, const fs::path& log) {
  const int status = std::system((command + " >>'" + log.string() + "' 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Offsets of the bytes of `before` that differ in `after`.
std::vector<std::size_t> ChangedBytes(const Bytes& before, const Bytes& after) {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after.at(i)) changed.push_back(i);
  return changed;
}

// Offsets of the PE32 header's CheckSum and security directory entry, which signing writes.
std::vector<std::size_t> SigningFields(const Bytes& image) {
  const std::size_t optional_header = (image[0x3C] | image[0x3D] << 8) + 24;
  std::vector<std::size_t> fields;
  for (std::size_t i = 0; i < 4; ++i) fields.push_back(optional_header + 64 + i);
  for (std::size_t i = 0; i < 8; ++i) fields.push_back(optional_header + 96 + 4 * 8 + i);
  return fields;
}

class SignedInstaller : public ::testing::Test {
 protected:
  // One key and self-signed certificate for every test.
  static void SetUpTestSuite() {
    folder_.emplace("signed-installer-");
    ASSERT_EQ(Shell("cd '" + Dir().string() +
                        "' && " ADDON_OPENSSL " req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
                        " -days 2 -subj /CN=addon-test",
                    Log()),
              0)
        << Log();
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static const fs::path& Dir() { return folder_->path(); }
  static fs::path Log() { return Dir() / "tools.log"; }

  // The real installer with a one-entry package whose file length is `residue` modulo 8.
  static Bytes Installer(std::size_t residue) {
    const Bytes stub = test::ReadFileBytes(ADDON_INSTALLER_EXE);
    PackageTrailer trailer;
    trailer.Name = "clip saver";
    trailer.Version = "1.2";
    trailer.Kind = "add";
    trailer.Folder = "free";  // short: the trailer ends in zero bytes
    for (std::size_t length = 100;; ++length) {
      const Bytes file = BuildPackage(stub, trailer, {{"readme.txt", test::PatternBytes(length)}}, 0);
      if (file.size() % 8 == residue) return file;
    }
  }

  // Signs `file`; returns the signed bytes after osslsigncode has verified them.
  static Bytes Sign(const Bytes& file, const std::string& name) {
    const fs::path in = Dir() / (name + ".exe"), out = Dir() / (name + "-signed.exe");
    test::WriteFileBytes(in, file);
    const std::string d = "'" + Dir().string() + "/";
    EXPECT_EQ(Shell(ADDON_OSSLSIGNCODE " sign -certs " + d + "cert.pem' -key " + d + "key.pem' -in '" + in.string() +
                        "' -out '" + out.string() + "'",
                    Log()),
              0);
    EXPECT_EQ(Shell(ADDON_OSSLSIGNCODE " verify -CAfile " + d + "cert.pem' -in '" + out.string() + "'", Log()), 0);
    return test::ReadFileBytes(out);
  }

  static std::optional<test::TempFolder> folder_;
};

std::optional<test::TempFolder> SignedInstaller::folder_;

TEST_F(SignedInstaller, PackageReadsAsBeforeSigning) {
  // Residue 0: the signing tool adds no padding; 3: it adds five zero bytes.
  for (const std::size_t residue : {0, 3}) {
    const Bytes plain = Installer(residue);
    const Bytes signed_file = Sign(plain, "residue" + std::to_string(residue));
    ASSERT_GT(signed_file.size(), plain.size()) << "residue " << residue << "\n" << Log();
    const MemorySource source(signed_file);

    const auto table = FindCertificateTable(source);
    ASSERT_TRUE(table.has_value()) << "residue " << residue;
    EXPECT_EQ(table->offset, (plain.size() + 7) / 8 * 8) << "residue " << residue;
    EXPECT_EQ(table->offset + table->size, signed_file.size()) << "residue " << residue;

    const std::uint64_t end = FindPackageEnd(source);
    ASSERT_EQ(end, plain.size()) << "residue " << residue;
    const SourcePrefix package(source, end);
    EXPECT_FALSE(CheckPackage(package).problem.has_value()) << "residue " << residue;
    EXPECT_EQ(ListPackage(package).entries.size(), 1u) << "residue " << residue;
    // What the reader refused before: the trailer is no longer the file's last bytes.
    EXPECT_TRUE(CheckPackage(source).problem.has_value()) << "residue " << residue;
    // The signed part is the unsigned file, whose package the signature thus covers; signing
    // changed only the header's checksum and security directory.
    const auto fields = SigningFields(plain);
    for (const std::size_t at : ChangedBytes(plain, signed_file))
      EXPECT_NE(std::find(fields.begin(), fields.end(), at), fields.end()) << "residue " << residue << ": byte " << at;
  }
}

TEST_F(SignedInstaller, UnsignedInstallerEndsAtItsEnd) {
  const Bytes plain = Installer(5);
  const MemorySource source(plain);
  EXPECT_FALSE(FindCertificateTable(source).has_value());
  EXPECT_EQ(FindPackageEnd(source), plain.size());
}

}  // namespace
}  // namespace addon
