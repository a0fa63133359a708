// The installer's identity as Windows reads it: addon-pack (this build) brands an installer
// with the add-on's name (in code page 1252), version, publisher (a character no code page
// has: the version resource is UTF-16), copyright and icon, signed by --sign-command
// or not; under Wine, GetFileVersionInfoW and VerQueryValueW read the texts back,
// ExtractIconExW loads the author's icon (its two sizes told apart by their colours), and
// the installer installs as every other one does.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "outcome.h"
#include "scenario.h"
#include "tests/support/files.h"
#include "tests/support/icon_file.h"
#include "tests/support/test_signer.h"
#include "tools/addon-pack/commands.h"
#include "wine_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The probe's "key=value" lines.
std::map<std::string, std::string> Probe(const fs::path& file, const fs::path& working_dir) {
  std::istringstream lines(OutputUnderWine(ADDON_IDENTITY_PROBE, working_dir, {WindowsPath(file)}));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();  // the probe's stdout is in text mode
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Colours no stub icon has: the small image magenta, the large one turquoise.
constexpr std::uint32_t kSmall = 0xE01B84, kLarge = 0x1BE0C4;

const std::map<std::string, std::string> kFiles = {{"clip.ini", "[clip]\r\n"}, {"doc/readme.txt", "read me"}};

TEST(InstallerIdentity, WindowsReadsTheAuthorsTextsAndIconAndTheInstallerInstalls) {
  const addon::test::TestSigner signer;
  const std::string sign = "osslsigncode sign -certs '" + (signer.dir() / "cert.pem").string() + "' -key '" +
                           (signer.dir() / "key.pem").string() + "' -in {} -out {}.signed && mv {}.signed {}";
  for (const bool signed_installer : {false, true}) {
    SCOPED_TRACE(signed_installer ? "signed" : "unsigned");
    Scenario s(signed_installer ? "identity_signed" : "identity");
    const fs::path author = s.dir / "author", icon = s.dir / "clip.ico";
    for (const auto& [name, content] : kFiles) addon::test::WriteFileText(author / name, content);
    addon::test::WriteFileBytes(icon, addon::test::IconFile({{16, kSmall}, {32, kLarge}}));
    const fs::path built = s.dir / "Clip Saver Setup.exe";
    addon::pack::Args args = {"create",       "-q",
                              "--stub",       ADDON_INSTALLER_EXE,
                              "--codepage",   "1252",
                              "--name",       "Clip Saver Caf\xC3\xA9",
                              "--version",    "2.4.1-beta",
                              "--kind",       "add",
                              "--folder",     "clip",
                              "--publisher",  "Varnek Labs \xE2\x9C\x93",
                              "--copyright",  "\xC2\xA9 2026 Varnek Labs",
                              "--icon",       icon.string(),
                              "--out",        built.string(),
                              author.string()};
    if (signed_installer) args.insert(args.end() - 1, {"--sign-command", sign});
    std::ostringstream out, err;
    ASSERT_EQ(addon::pack::RunAddonPack(args, out, err), 0) << err.str();
    if (signed_installer) {
      EXPECT_TRUE(signer.Verify(built)) << signer.Log();
    }

    const std::map<std::string, std::string> expected = {
        {"ProductName", "Clip Saver Caf\xC3\xA9"},
        {"ProductVersion", "2.4.1-beta"},
        {"CompanyName", "Varnek Labs \xE2\x9C\x93"},
        {"LegalCopyright", "\xC2\xA9 2026 Varnek Labs"},
        {"FileDescription", "Clip Saver Caf\xC3\xA9 (Orvalin add-on installer)"},
        {"OriginalFilename", "Clip Saver Setup.exe"},
        {"FileVersion", "2.4.1.0"},
        {"FileVersionNumbers", "2.4.1.0"},
        {"icons", "1"},
        {"large", "1BE0C4 32x32"},
    };
    std::map<std::string, std::string> read = Probe(built, s.cwd);
    // Wine makes the small icon from the image it picks for the large one, scaled down
    // (Windows picks the 16x16 image): either way one of the author's.
    const std::string small = read["small"];
    read.erase("small");
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(small == "E01B84 16x16" || small == "1BE0C4 16x16") << small;

    fs::copy_file(built, s.exe);
    s.Seed(s.DefaultRegistry());
    const RunResult r = s.Run();
    ASSERT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r) << "\n" << r.trace;
    std::map<std::string, std::string> tree = {{"clip/", ""}, {"clip/doc/", ""}};
    for (const auto& [name, content] : kFiles) tree["clip/" + name] = content;
    EXPECT_EQ(Scenario::Tree(s.AddonRoot()), tree);
  }
}

// The stub read the same way shows its own texts and icon: what the rows above tell apart.
TEST(InstallerIdentity, TheStubShowsItsOwn) {
  Scenario s("identity_stub");
  const auto values = Probe(ADDON_INSTALLER_EXE, s.cwd);
  EXPECT_EQ(values.at("ProductName"), "Orvalin add-ons");
  EXPECT_EQ(values.at("icons"), "1");
  EXPECT_FALSE(values.at("large").starts_with("1BE0C4")) << values.at("large");
  EXPECT_FALSE(values.contains("CompanyName") && values.at("CompanyName") != "(none)");
}

}  // namespace
}  // namespace e2e
