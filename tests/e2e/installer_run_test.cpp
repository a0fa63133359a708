// The installer run end to end: host and documents look-ups, outcomes and exit codes,
// installers signed after packing included.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <regex>

#include "outcome.h"
#include "package/byte_io.h"
#include "package/package_reader.h"
#include "tests/support/verified_listing.h"
#include "package/trailer.h"
#include "row_batch.h"
#include "scenario.h"
#include "tests/support/files.h"
#include "tests/support/test_signer.h"

namespace e2e {
namespace {

constexpr std::uint32_t kMbOk = 0, kLastChanceFlags = 0x10 | 0x2000;  // MB_ICONSTOP | MB_TASKMODAL
const MessageBoxCall kNotInstalled{"The Orvalin has not installed! Please install first.", "Information"};
const MessageBoxCall kNothingFound = BoxOf(Outcome::NothingFound);
const MessageBoxCall kSuccess = BoxOf(Outcome::Installed);
const MessageBoxCall kFailed = BoxOf(Outcome::Failed);

// One throw-away certificate for the rows that sign the installer.
const addon::test::TestSigner& Signer() {
  static const addon::test::TestSigner signer;
  return signer;
}

// Signs the scenario's installer as its author would, after packing.
void SignInstaller(const Scenario& s) {
  const auto signed_exe = Signer().Sign(addon::test::ReadFileBytes(s.exe), s.dir.filename().string());
  ASSERT_TRUE(Signer().Verify(signed_exe)) << Signer().Log();
  addon::test::WriteFileBytes(s.exe, addon::test::ReadFileBytes(signed_exe));
}

// Flips the last byte of the first entry, its Adler-32, as the extraction's WrongAdler32 row does.
void DamageFirstEntry(const Scenario& s) {
  Bytes file = addon::test::ReadFileBytes(s.exe);
  const auto entry = addon::test::VerifiedListing(addon::MemorySource(file)).entries.at(0);
  file.at(entry.Offset + static_cast<std::uint64_t>(entry.EntrySize) - 1) ^= 1;
  addon::test::WriteFileBytes(s.exe, file);
}

// Points the PE32 header's security directory at 8 bytes inside the trailer: a certificate
// table that does not reach the end of the file, which the installer must not take for one.
void SecurityDirectoryShortOfTheEnd(const Scenario& s) {
  Bytes file = addon::test::ReadFileBytes(s.exe);
  const std::size_t directory = (file.at(0x3C) | file.at(0x3D) << 8) + 24 + 96 + 4 * 8;
  const auto offset = static_cast<std::uint32_t>(file.size() - addon::kTrailerSize + 8);
  const std::uint32_t size = 8;
  for (int i = 0; i < 4; ++i) {
    file.at(directory + i) = static_cast<std::uint8_t>(offset >> (8 * i));
    file.at(directory + 4 + i) = static_cast<std::uint8_t>(size >> (8 * i));
  }
  addon::test::WriteFileBytes(s.exe, file);
}

struct RunRow {
  const char* name;
  std::function<void(Scenario&, RegistrySeed&)> setup;
  std::vector<MessageBoxCall> boxes;
  bool root_made;   // the add-on root folder exists afterwards
  bool installed;   // the sample files are in place
  const char* failure = "";  // what the failed install wrote for a debugger, if it failed
};

// The rows that keep the default registry come last, together, so that they share one
// seeding; each row before them seeds a registry of its own.
const RunRow kRunRows[] = {
    {"HostNotInstalled", [](Scenario&, RegistrySeed& r) { r.machine.reset(); },
     {kNotInstalled}, false, false},
    {"MachineKeyWithoutValueWinsOverUserKey",
     [](Scenario& s, RegistrySeed& r) {
       r.user = *r.machine;
       r.machine = "";
       (void)s;
     },
     {kNotInstalled}, false, false},
    {"MachineKeyWithEmptyValue",
     [](Scenario&, RegistrySeed& r) { r.machine = RegString("InstallLocation", ""); },
     {kNotInstalled}, false, false},
    {"OnlyThe32BitViewHasTheKey",
     [](Scenario&, RegistrySeed& r) {
       r.machine32 = r.machine;
       r.machine.reset();
     },
     {kNotInstalled}, false, false},
    {"UserKeyWhenMachineKeyIsAbsent",
     [](Scenario&, RegistrySeed& r) {
       r.user = r.machine;
       r.machine.reset();
     },
     {kSuccess}, true, true},
    {"ExpandStringLocationTakenAsStored",
     [](Scenario& s, RegistrySeed& r) {
       r.machine = RegExpandString("InstallLocation", WindowsPath(s.host) + "\\");
     },
     {kSuccess}, true, true},
    {"Installs", [](Scenario&, RegistrySeed&) {}, {kSuccess}, true, true},
    {"PlainStubCarriesNoPackage",
     [](Scenario& s, RegistrySeed&) { s.WriteInstaller({}); },
     {kNothingFound}, true, false},
    {"SignedInstallerInstalls", [](Scenario& s, RegistrySeed&) { SignInstaller(s); },
     {kSuccess}, true, true},
    {"SignedInstallerWithDamagedPackageFails",
     [](Scenario& s, RegistrySeed&) {
       DamageFirstEntry(s);
       SignInstaller(s);
     },
     {kFailed}, true, false, "<installer>: entry 1 \"readme.txt\": Error (incorrect data check)"},
    {"SecurityDirectoryShortOfTheFileEndIsIgnored",
     [](Scenario& s, RegistrySeed&) { SecurityDirectoryShortOfTheEnd(s); },
     {kSuccess}, true, true},
    {"RootFolderAlreadyExists",
     [](Scenario& s, RegistrySeed&) { std::filesystem::create_directories(s.AddonRoot()); },
     {kSuccess}, true, true},
};

class InstallerRun : public ::testing::TestWithParam<RowBatch> {};

void ShowsItsOutcome(const RunRow& row, Scenario& s, SharedScenario& batch) {
  RegistrySeed reg = s.DefaultRegistry();
  s.WritePackage();
  row.setup(s, reg);
  batch.Seed(reg);
  const auto before = s.OutsideBesidesRootParents();

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.boxes.size(), row.boxes.size()) << r.trace;
  for (std::size_t i = 0; i < row.boxes.size(); ++i) {
    EXPECT_EQ(r.boxes[i].text, row.boxes[i].text) << "box " << i;
    EXPECT_EQ(r.boxes[i].caption, row.boxes[i].caption) << "box " << i;
    EXPECT_EQ(r.boxes[i].flags, kMbOk) << "box " << i;
    EXPECT_EQ(r.boxes[i].owner, 0u) << "box " << i;
  }
  EXPECT_TRUE(FailedForOrNot(r, s.Named(row.failure)));
  EXPECT_EQ(r.co_initialize, 1);
  EXPECT_EQ(r.co_uninitialize, 1);
  EXPECT_EQ(std::filesystem::is_directory(s.AddonRoot()), row.root_made);
  const auto tree = Scenario::Tree(s.AddonRoot());
  if (row.installed) {
    EXPECT_EQ(tree.at("free/readme.txt"), "Clip saver add-on\r\n");
    EXPECT_EQ(tree.at("free/skins/dark.ini").size(), 20003u);
  } else {
    EXPECT_EQ(tree.count("free/readme.txt"), 0u);
  }
  EXPECT_EQ(s.OutsideBesidesRootParents(), before);
}

TEST_P(InstallerRun, ShowsItsOutcome) { RunBatch("run", kRunRows, GetParam(), ShowsItsOutcome); }

INSTANTIATE_TEST_SUITE_P(Batches, InstallerRun, ::testing::ValuesIn(Batches(std::size(kRunRows))), BatchName());

// The look-ups ask for exactly the keys and access masks the host's installer uses.
TEST(InstallerLookups, OpenKeysWithTheirAccessMasks) {
  Scenario s("lookups_masks");
  s.WritePackage();
  RegistrySeed reg = s.DefaultRegistry();
  reg.machine.reset();
  reg.user = s.DefaultRegistry().machine;
  s.Seed(reg);
  const RunResult r = s.Run();
  std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> opens;
  for (const auto& o : r.reg_opens) opens.emplace_back(o.root, o.path, o.access);
  const std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> expected = {
      {0x80000002u, kUninstallKey, 0x20119u},
      {0x80000001u, kUninstallKey, 0x20119u},
      {0x80000001u, kShellFoldersKey, 0x20019u}};
  EXPECT_EQ(opens, expected) << r.trace;
}

struct BadValueRow {
  const char* name;
  bool personal;  // the bad value is "Personal" (else "InstallLocation")
  const char* reg_value;
};

class RegistryReadError : public ::testing::TestWithParam<RowBatch> {};

// A value that is not text ends the run through the last-chance error box, exit code 1.
void EndsInTheLastChanceBox(const BadValueRow& row, Scenario& s, SharedScenario& batch) {
  s.WritePackage();
  RegistrySeed reg = s.DefaultRegistry();
  const std::string value_name = row.personal ? "Personal" : "InstallLocation";
  (row.personal ? reg.personal : reg.machine) = "\"" + value_name + "\"=" + row.reg_value;
  batch.Seed(reg);

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].caption, "Application Error");
  EXPECT_EQ(r.boxes[0].flags, kLastChanceFlags);
  const std::regex text("Exception ERegistryException in module Addons_install\\.exe at [0-9A-F]{8}\\.\r\n"
                        "Invalid data type for '" + value_name + "'\\.\r\n");
  EXPECT_TRUE(std::regex_match(r.boxes[0].text, text)) << r.boxes[0].text;
  EXPECT_TRUE(NoFailureText(r));
  EXPECT_EQ(r.co_uninitialize, 0);
  EXPECT_FALSE(std::filesystem::exists(s.AddonRoot()));
}

const BadValueRow kBadValueRows[] = {
    {"InstallLocationDword", false, "dword:00000005"},
    {"InstallLocationBinary", false, "hex:41,42,00"},
    {"PersonalDword", true, "dword:00000001"},
};

// Each row seeds a registry of its own; one batch spares the test program's starts.
TEST_P(RegistryReadError, EndsInTheLastChanceBox) {
  RunBatch("regerror", kBadValueRows, GetParam(), EndsInTheLastChanceBox);
}

INSTANTIATE_TEST_SUITE_P(Batches, RegistryReadError, ::testing::ValuesIn(Batches(std::size(kBadValueRows))),
                         BatchName());

// With no "Personal" value the add-on goes to the documents folder the shell names,
// never below the root of the current drive.
TEST(InstallerDocuments, MissingPersonalFallsBackToTheShell) {
  Scenario s("documents_from_shell");
  s.WritePackage(SampleFiles(), SampleTrailer("shell-fallback-e2e"));
  RegistrySeed reg = s.DefaultRegistry();
  reg.personal.reset();
  s.Seed(reg);
  const auto before = s.OutsideBesidesRootParents();

  const RunResult r = s.Run();

  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, kSuccess.text);
  EXPECT_TRUE(NoFailureText(r));
  const std::filesystem::path installed = InShellDocuments("shell-fallback-e2e");
  ASSERT_TRUE(std::filesystem::exists(installed / "readme.txt")) << "not in any user's Documents";
  std::filesystem::remove_all(installed);
  EXPECT_EQ(s.OutsideBesidesRootParents(), before);
  EXPECT_FALSE(std::filesystem::exists("/Varnek"));
  EXPECT_FALSE(std::filesystem::exists(s.cwd / "Varnek"));
}

}  // namespace
}  // namespace e2e
