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

  // addon-pack create of a one-file add-on behind `stub`, into <dir>/<name>.exe.
  static fs::path Create(const fs::path& stub, const std::string& name) {
    const fs::path addon = dir() / (name + "-addon"), out = dir() / (name + ".exe");
    fs::create_directories(addon);
    test::WriteFileBytes(addon / "readme.txt", test::PatternBytes(700));
    const PackRun run = Pack({"create", "-q", "--stub", stub.string(), "--name", "clip saver", "--version",
                              "1.2", "--kind", "add", "--folder", "free", "--out", out.string(),
                              addon.string()});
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

  const struct {
    const char* label;
    std::function<fs::path()> installer;
    std::string line;
    bool shipped;
  } rows[] = {
      {"shipped stub", [&] { return Create(shipped, "plain"); }, shipped_line, true},
      {"shipped stub, installer signed",
       [&] { return signer_->Sign(test::ReadFileBytes(Create(shipped, "to-sign")), "to-sign"); },
       shipped_line, true},
      {"signed copy of the shipped stub",
       [&] { return Create(signer_->Sign(test::ReadFileBytes(shipped), "stub"), "on-signed-stub"); },
       shipped_line, true},
      {"one byte changed", [&] { return Create(changed, "changed"); }, changed_line, false},
      {"one byte changed, installer signed",
       [&] { return signer_->Sign(test::ReadFileBytes(Create(changed, "changed-to-sign")), "changed-to-sign"); },
       changed_line, false},
  };
  for (const auto& row : rows) {
    const std::string installer = row.installer().string();
    const PackRun list = Pack({"list", installer});
    ASSERT_EQ(list.exit_code, 0) << row.label << ": " << list.err;
    EXPECT_NE(list.out.find("\nStub:       " + row.line + "\n"), std::string::npos) << row.label << "\n"
                                                                                   << list.out;
    const PackRun verify = Pack({"verify", installer});
    ASSERT_EQ(verify.exit_code, 0) << row.label << ": " << verify.err;
    EXPECT_TRUE(verify.out.ends_with("\nStub: " + row.line + "\n")) << row.label << "\n" << verify.out;
    const std::string hash = row.line.substr(7, 64);
    const PackRun json = Pack({"list", "--json", installer});
    EXPECT_NE(json.out.find("\"stub\": {\"sha256\": \"" + hash + "\", \"version\": \"" + kStubVersion +
                            "\", \"shipped\": " + (row.shipped ? "true" : "false") + "}"),
              std::string::npos)
        << row.label << "\n"
        << json.out;
  }
}

}  // namespace
}  // namespace addon
