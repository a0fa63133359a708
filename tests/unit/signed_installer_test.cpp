// Installers signed by osslsigncode with a throw-away self-signed certificate made here:
// the certificate table is found, and the package in front of it reads as it did before
// signing, for package lengths that need the signing tool's padding and ones that do not.
// addon-pack writes installers that signing pads no further, lists and verifies them
// signed, and leaves a signed stub's table out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/package_reader.h"
#include "tests/support/verified_listing.h"
#include "package/pe_signature.h"
#include "packing/installer_identity.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/test_signer.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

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

// Bytes between the last entry and the trailer.
std::uint64_t PaddingOf(const Bytes& file) {
  const PackageListing listing = test::VerifiedListing(MemorySource(file));
  const EntryInfo& last = listing.entries.back();
  return file.size() - kTrailerSize - (last.Offset + static_cast<std::uint64_t>(last.EntrySize));
}

class SignedInstaller : public ::testing::Test {
 protected:
  // One key and self-signed certificate for every test.
  static void SetUpTestSuite() { signer_ = std::make_unique<test::TestSigner>(); }
  static void TearDownTestSuite() { signer_.reset(); }
  static std::string Log() { return signer_->Log(); }
  static const fs::path& dir() { return signer_->dir(); }

  // The real installer with a one-entry package whose file length is `residue` modulo 8:
  // without the writer's padding, as a packer that does not pad writes it.
  static Bytes Installer(std::size_t residue) {
    const Bytes stub = test::ReadFileBytes(ADDON_INSTALLER_EXE);
    PackageTrailer trailer;
    trailer.Name = "clip saver";
    trailer.Version = "1.2";
    trailer.Kind = "add";
    trailer.Folder = "free";  // short: the trailer ends in zero bytes
    for (std::size_t length = 100;; ++length) {
      Bytes file = BuildPackage(stub, trailer, {{"readme.txt", test::PatternBytes(length)}}, 0);
      const auto padding = static_cast<std::ptrdiff_t>(PaddingOf(file));
      const auto padding_at = file.end() - static_cast<std::ptrdiff_t>(kTrailerSize) - padding;
      file.erase(padding_at, padding_at + padding);
      if (file.size() % 8 == residue) return file;
    }
  }

  // Signs `file` into <dir>/<name>-signed.exe; returns the signed bytes after osslsigncode
  // has verified them.
  static Bytes Sign(const Bytes& file, const std::string& name) {
    const fs::path out = signer_->Sign(file, name);
    EXPECT_TRUE(signer_->Verify(out)) << Log();
    return test::ReadFileBytes(out);
  }

  static std::unique_ptr<test::TestSigner> signer_;
};

std::unique_ptr<test::TestSigner> SignedInstaller::signer_;

struct PackRun {
  int exit_code;
  std::string out, err;
};

PackRun Pack(const pack::Args& command_line) {
  std::ostringstream out, err;
  const int code = pack::RunAddonPack(command_line, out, err);
  return {code, out.str(), err.str()};
}

// addon-pack create of a one-file add-on (`content_size` bytes) behind `stub`, into `out`.
PackRun Create(const fs::path& stub, const fs::path& out, std::size_t content_size) {
  const fs::path addon = out.parent_path() / (out.stem().string() + "-addon");
  fs::create_directories(addon);
  test::WriteFileBytes(addon / "readme.txt", test::PatternBytes(content_size));
  return Pack({"create", "--stub", stub.string(), "--name", "clip saver", "--version", "1.2", "--kind", "add",
               "--folder", "free", "--out", out.string(), addon.string()});
}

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
    EXPECT_EQ(test::VerifiedListing(package).entries.size(), 1u) << "residue " << residue;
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

// What create writes is padded to a multiple of 8, so signing appends its table right after
// the trailer; list and verify then read the package in front of the table and name it.
TEST_F(SignedInstaller, CreatedInstallerSignsWithoutPaddingAndListsSigned) {
  // Content lengths in a row give package lengths in a row: take one that create had to pad.
  Bytes plain;
  for (std::size_t content = 100; plain.empty() || PaddingOf(plain) == 0; ++content) {
    ASSERT_LT(content, 116u) << "no content length made create pad";
    const fs::path out = dir() / "created.exe";
    const PackRun create = Create(ADDON_INSTALLER_EXE, out, content);
    ASSERT_EQ(create.exit_code, 0) << create.err;
    EXPECT_TRUE(create.err.starts_with("addon-pack: wrote ")) << create.err;  // no note
    plain = test::ReadFileBytes(out);
    EXPECT_EQ(plain.size() % 8, 0u) << content << " bytes of content";
  }
  const std::string verified = Pack({"verify", (dir() / "created.exe").string()}).out;
  EXPECT_TRUE(verified.starts_with("OK: 1 entry, ")) << verified;
  EXPECT_NE(verified.find(" installed\nStub: "), std::string::npos) << verified;

  const Bytes signed_file = Sign(plain, "created");
  const auto table = FindCertificateTable(MemorySource(signed_file));
  ASSERT_TRUE(table.has_value()) << Log();
  EXPECT_EQ(table->offset, plain.size()) << "signing padded the created installer";
  const fs::path signed_path = dir() / "created-signed.exe";
  const std::string named = "certificate table present, " + pack::SizeAndBytes(table->size) +
                            " at offset " + std::to_string(table->offset) + " (the signature is not checked)";

  const PackRun verify = Pack({"verify", signed_path.string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_TRUE(verify.out.starts_with("OK: 1 entry, ")) << verify.out;
  EXPECT_NE(verify.out.find(" installed; " + named + "\nStub: "), std::string::npos) << verify.out;
  const PackRun list = Pack({"list", signed_path.string()});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_NE(list.out.find("\nSigned:     " + named + "\nEntries:    1, "), std::string::npos) << list.out;
}

// A damaged package in a signed installer is refused as in an unsigned one, at the same offset.
TEST_F(SignedInstaller, VerifyRefusesADamagedSignedPackage) {
  const fs::path out = dir() / "damaged.exe";
  ASSERT_EQ(Create(ADDON_INSTALLER_EXE, out, 5000).exit_code, 0);
  Bytes plain = test::ReadFileBytes(out);
  const std::size_t entry_at = static_cast<std::size_t>(test::VerifiedListing(MemorySource(plain)).entries[0].Offset);
  plain[entry_at + 10] ^= 0xFF;
  test::WriteFileBytes(out, plain);
  Sign(plain, "damaged");

  const PackRun unsigned_verify = Pack({"verify", out.string()});
  const PackRun signed_verify = Pack({"verify", (dir() / "damaged-signed.exe").string()});
  EXPECT_EQ(unsigned_verify.exit_code, 1);
  EXPECT_NE(unsigned_verify.err.find("damaged zlib stream"), std::string::npos) << unsigned_verify.err;
  EXPECT_EQ(signed_verify.exit_code, 1);
  // The same problem at the same offset, after the file's name.
  const auto problem = [](const std::string& err) { return err.substr(err.find(".exe\": ") + 7); };
  EXPECT_EQ(problem(signed_verify.err), problem(unsigned_verify.err));
}

// A signed stub goes in without its table, with a note; the result verifies and signs.
TEST_F(SignedInstaller, SignedStubLosesItsTableWithANote) {
  const Bytes stub = test::ReadFileBytes(ADDON_INSTALLER_EXE);
  const Bytes signed_stub = Sign(stub, "stub");
  const auto stub_table = FindCertificateTable(MemorySource(signed_stub));
  ASSERT_TRUE(stub_table.has_value()) << Log();

  const fs::path out = dir() / "from-signed-stub.exe";
  const PackRun create = Create(dir() / "stub-signed.exe", out, 300);
  ASSERT_EQ(create.exit_code, 0) << create.err;
  EXPECT_TRUE(create.err.starts_with(
      "addon-pack: note: stub \"" + (dir() / "stub-signed.exe").string() +
      "\" is signed; its certificate table (" + pack::SizeAndBytes(stub_table->size) +
      ") is left out. Sign the finished installer.\naddon-pack: wrote "))
      << create.err;
  const Bytes plain = test::ReadFileBytes(out);
  const MemorySource plain_source(plain);
  EXPECT_FALSE(FindCertificateTable(plain_source).has_value());
  // The image is the stub as built with the add-on's identity written in. Taken back out:
  // the signed stub up to its table, with the security directory entry zeroed and the
  // CheckSum the stub had.
  const auto data_offset = static_cast<std::size_t>(test::VerifiedListing(plain_source).trailer.DataOffset);
  const auto image = WithoutIdentity(std::span(plain).first(data_offset));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), stub_table->offset);
  const auto fields = SigningFields(signed_stub);
  for (std::size_t at = 0; at < stub_table->offset; ++at) {
    const bool signing_field = std::find(fields.begin(), fields.end(), at) != fields.end();
    ASSERT_EQ((*image)[at], signing_field ? stub.at(at) : signed_stub[at]) << "byte " << at;
  }
  EXPECT_TRUE(Pack({"verify", out.string()}).out.starts_with("OK: 1 entry, "));
  const Bytes signed_file = Sign(plain, "from-signed-stub");
  EXPECT_EQ(FindCertificateTable(MemorySource(signed_file))->offset, plain.size());
}

// --sign-command signs the finished installer before it is put at --out: signed there, it
// verifies, installs' package and identity intact. A command that fails or signs nothing
// leaves --out as it was and no file beside it.
TEST_F(SignedInstaller, SignCommandSignsBeforeTheInstallerIsPut) {
  const std::string keys = "osslsigncode sign -certs '" + (dir() / "cert.pem").string() + "' -key '" +
                           (dir() / "key.pem").string() + "'";
  const fs::path folder = dir() / "sign-step";
  fs::create_directories(folder);
  const fs::path out = folder / "sign step's setup.exe";  // a quote in the path, for the shell
  const auto create = [&](const std::string& command) {
    const fs::path addon = dir() / "sign-step-addon";
    fs::create_directories(addon);
    test::WriteFileBytes(addon / "readme.txt", test::PatternBytes(900));
    return Pack({"create", "-q", "--stub", ADDON_INSTALLER_EXE, "--name", "clip saver", "--version", "1.2",
                 "--kind", "add", "--folder", "free", "--publisher", "Varnek Labs", "--sign-command", command,
                 "--out", out.string(), addon.string()});
  };

  const PackRun signed_run = create(keys + " -in {} -out {}.signed && mv {}.signed {}");
  ASSERT_EQ(signed_run.exit_code, 0) << signed_run.err;
  EXPECT_TRUE(signer_->Verify(out)) << Log();
  const PackRun verify = Pack({"verify", out.string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_NE(verify.out.find("; certificate table present, "), std::string::npos) << verify.out;
  EXPECT_TRUE(verify.out.ends_with(", the stub of addon-pack " ADDON_PROJECT_VERSION
                                   "\nIdentity: product \"clip saver\" 1.2, publisher \"Varnek Labs\", the "
                                   "stub's icon\n"))
      << verify.out;
  const Bytes signed_bytes = test::ReadFileBytes(out);

  const struct {
    const char* label;
    std::string command;
    std::string message;
  } failures[] = {
      {"the command fails", "echo signing {}; exit 3", "addon-pack: --sign-command failed with exit code 3\n"},
      {"the signing tool fails", keys + " -in {}.none -out {}.signed && mv {}.signed {}",
       "addon-pack: --sign-command failed with exit code 1\n"},
      {"the command signs nothing", "true",
       "addon-pack: --sign-command left the installer unsigned: it carries no certificate table\n"},
      // The trailer's Magic overwritten, then signed.
      {"the command damages the package",
       "printf Xlus | dd of={} bs=1 seek=$(($(stat -c %s {}) - 1036)) conv=notrunc 2>/dev/null && " + keys +
           " -in {} -out {}.signed && mv {}.signed {}",
       "addon-pack: --sign-command left an installer whose package is no longer found\n"},
  };
  for (const auto& row : failures) {
    const PackRun run = create(row.command);
    EXPECT_EQ(run.exit_code, 1) << row.label;
    EXPECT_TRUE(run.err.ends_with(row.message)) << row.label << ": " << run.err;
    EXPECT_EQ(test::ReadFileBytes(out), signed_bytes) << row.label << ": --out changed";
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(folder)) beside.push_back(entry.path());
    EXPECT_EQ(beside, std::vector<fs::path>{out}) << row.label;
  }
}

}  // namespace
}  // namespace addon
