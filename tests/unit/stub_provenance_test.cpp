// Which stub an installer was built on, as list, verify and --version tell it, on the real
// installer stub of the cross build: the shipped stub is recognised unsigned, signed after
// packing, and packed from a signed copy; a stub with one byte changed is unknown and shown
// with its own hash. The expected hashes come from sha256sum, not from the packer's code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "package/file_io.h"
#include "package/pe_image.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/icon_file.h"
#include "tests/support/package_builder.h"
#include "tests/support/test_signer.h"
#include "tools/addon-pack/commands.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct PackRun {
  int exit_code;
  std::string out, err;
};

PackRun Pack(const pack::Args& command_line) {
  std::ostringstream out, err;
  const int code = pack::RunAddonPack(command_line, out, err);
  return {code, out.str(), err.str()};
}

// What sha256sum says of `file`.
std::string Sha256Sum(const fs::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  char digest[65] = {};
  const bool read = pipe && std::fread(digest, 1, 64, pipe) == 64;
  if (pipe) pclose(pipe);
  return read ? std::string(digest) : "(sha256sum failed)";
}

const std::string kStubVersion = std::string(ADDON_PROJECT_VERSION) + ".0";

class StubProvenance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = std::make_unique<test::TestSigner>(); }
  static void TearDownTestSuite() { signer_.reset(); }
  static const fs::path& dir() { return signer_->dir(); }

  // addon-pack create of a one-file add-on behind `stub`, into <dir>/<name>.exe, with
  // `more` options.
  static fs::path Create(const fs::path& stub, const std::string& name, const pack::Args& more = {}) {
    const fs::path addon = dir() / (name + "-addon"), out = dir() / (name + ".exe");
    fs::create_directories(addon);
    test::WriteFileBytes(addon / "readme.txt", test::PatternBytes(700));
    pack::Args args = {"create", "-q", "--stub", stub.string(), "--name", "clip saver", "--version",
                       "1.2", "--kind", "add", "--folder", "free", "--out", out.string(), addon.string()};
    args.insert(args.end() - 1, more.begin(), more.end());
    const PackRun run = Pack(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return out;
  }

  static std::unique_ptr<test::TestSigner> signer_;
};

std::unique_ptr<test::TestSigner> StubProvenance::signer_;

TEST_F(StubProvenance, ShippedStubCarriesItsCheckSumAndVersion) {
  const FileSource stub(ADDON_INSTALLER_EXE);
  const auto sum = ReadPeCheckSum(stub);
  ASSERT_TRUE(sum.has_value());
  EXPECT_NE(sum->stored, 0u);
  EXPECT_EQ(sum->stored, sum->computed);
  EXPECT_EQ(PeFileVersion(stub), kStubVersion);

  const PackRun version = Pack({"--version"});
  EXPECT_EQ(version.out, std::string("addon-pack ") + ADDON_PROJECT_VERSION + "\ninstaller stub: sha256 " +
                             Sha256Sum(ADDON_INSTALLER_EXE) + "\n");
}

TEST_F(StubProvenance, ListAndVerifyNameTheStub) {
  const fs::path shipped = ADDON_INSTALLER_EXE;
  // The shipped stub with one byte of its code changed: a stub built from other source.
  Bytes changed_bytes = test::ReadFileBytes(shipped);
  changed_bytes[changed_bytes.size() / 2] ^= 0x01;
  // with its correct CheckSum, as the build gives every stub
  const auto sum = ReadPeCheckSum(MemorySource(changed_bytes));
  ASSERT_TRUE(sum.has_value());
  for (std::size_t i = 0; i < 4; ++i) changed_bytes[sum->at + i] = static_cast<std::uint8_t>(sum->computed >> (8 * i));
  const fs::path changed = dir() / "changed-stub.exe";
  test::WriteFileBytes(changed, changed_bytes);
  const std::string shipped_line = "sha256 " + Sha256Sum(shipped) + ", version " + kStubVersion +
                                   ", the stub of addon-pack " + ADDON_PROJECT_VERSION;
  const std::string changed_line = "sha256 " + Sha256Sum(changed) + ", version " + kStubVersion +
                                   ", unknown: not the stub of addon-pack " + ADDON_PROJECT_VERSION;

  const fs::path icon = dir() / "brand.ico";
  test::WriteFileBytes(icon, test::IconFile({{16, 0xE01B84}, {32, 0x1BE0C4}}));
  const pack::Args branding = {"--publisher", "Varnek Labs", "--copyright", "\u00A9 2026", "--icon", icon.string()};
  // What create writes by default, and with every option of the identity.
  const std::string usual = "product \"clip saver\" 1.2, no publisher, the stub's icon";
  const std::string branded = "product \"clip saver\" 1.2, publisher \"Varnek Labs\", copyright \"\u00A9 2026\", "
                              "icon 16x16, 32x32";
  const std::string usual_json =
      "{\"product_name\": \"clip saver\", \"product_version\": \"1.2\", \"publisher\": \"\", "
      "\"copyright\": \"\", \"icon_sizes\": null}";
  const std::string branded_json =
      "{\"product_name\": \"clip saver\", \"product_version\": \"1.2\", \"publisher\": \"Varnek Labs\", "
      "\"copyright\": \"\\u00a9 2026\", \"icon_sizes\": \"16x16, 32x32\"}";
  // An installer as create wrote it before installers carried an identity: the stub, the package.
  const auto plain = [&] {
    const fs::path out = dir() / "no-identity.exe";
    test::WriteFileBytes(out, BuildPackage(test::ReadFileBytes(shipped), {"clip saver", "1.2", "add", "free", 0},
                                                 {{"readme.txt", test::PatternBytes(700)}}));
    return out;
  };

  const struct {
    const char* label;
    std::function<fs::path()> installer;
    std::string line;
    bool shipped;
    std::string identity, identity_json;  // empty: no identity line
  } rows[] = {
      {"shipped stub", [&] { return Create(shipped, "plain"); }, shipped_line, true, usual, usual_json},
      {"shipped stub, installer signed",
       [&] { return signer_->Sign(test::ReadFileBytes(Create(shipped, "to-sign")), "to-sign"); },
       shipped_line, true, usual, usual_json},
      {"signed copy of the shipped stub",
       [&] { return Create(signer_->Sign(test::ReadFileBytes(shipped), "stub"), "on-signed-stub"); },
       shipped_line, true, usual, usual_json},
      {"shipped stub, branded", [&] { return Create(shipped, "branded", branding); }, shipped_line, true, branded,
       branded_json},
      {"shipped stub, branded, installer signed",
       [&] { return signer_->Sign(test::ReadFileBytes(Create(shipped, "branded-to-sign", branding)), "b-to-sign"); },
       shipped_line, true, branded, branded_json},
      {"shipped stub, no identity", plain, shipped_line, true, "", "null"},
      {"one byte changed", [&] { return Create(changed, "changed"); }, changed_line, false, usual, usual_json},
      {"one byte changed, installer signed",
       [&] { return signer_->Sign(test::ReadFileBytes(Create(changed, "changed-to-sign")), "changed-to-sign"); },
       changed_line, false, usual, usual_json},
  };
  for (const auto& row : rows) {
    const std::string installer = row.installer().string();
    const std::string identity_line = row.identity.empty() ? "" : "Identity:   " + row.identity + "\n";
    const PackRun list = Pack({"list", installer});
    ASSERT_EQ(list.exit_code, 0) << row.label << ": " << list.err;
    EXPECT_NE(list.out.find("\nStub:       " + row.line + "\n" + identity_line), std::string::npos)
        << row.label << "\n"
        << list.out;
    EXPECT_EQ(list.out.find("Identity:"), row.identity.empty() ? std::string::npos : list.out.find(identity_line));
    const PackRun verify = Pack({"verify", installer});
    ASSERT_EQ(verify.exit_code, 0) << row.label << ": " << verify.err;
    const std::string verify_identity = row.identity.empty() ? "" : "Identity: " + row.identity + "\n";
    EXPECT_TRUE(verify.out.ends_with("\nStub: " + row.line + "\n" + verify_identity)) << row.label << "\n"
                                                                                     << verify.out;
    const std::string hash = row.line.substr(7, 64);
    const PackRun json = Pack({"list", "--json", installer});
    EXPECT_NE(json.out.find("\"stub\": {\"sha256\": \"" + hash + "\", \"version\": \"" + kStubVersion +
                            "\", \"shipped\": " + (row.shipped ? "true" : "false") +
                            ", \"identity\": " + row.identity_json + "}"),
              std::string::npos)
        << row.label << "\n"
        << json.out;
  }
}

// Equal inputs give equal bytes with the identity written in, icon and all; another
// publisher gives other bytes, and the same stub taken back out.
TEST_F(StubProvenance, BrandedInstallersAreReproducible) {
  const fs::path icon = dir() / "again.ico";
  test::WriteFileBytes(icon, test::IconFile({{16, 0x102030}, {48, 0x405060}}));
  const auto build = [&](const std::string& publisher) {
    return test::ReadFileBytes(
        Create(ADDON_INSTALLER_EXE, "again", {"--publisher", publisher, "--icon", icon.string()}));
  };
  const Bytes first = build("Varnek Labs"), second = build("Varnek Labs"), other = build("Other Labs");
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first.size() % 8, 0u);
}

}  // namespace
}  // namespace addon
