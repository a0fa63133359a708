// Names in a code page end to end: addon-pack (this build) packs an author's folder of
// UTF-8 names with --codepage 1252, and the installer, under Wine with 1252 as its ANSI
// code page, makes files called as the author's are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "outcome.h"
#include "scenario.h"
#include "tests/support/files.h"
#include "tools/addon-pack/commands.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the programs started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CodePageInstall, NamesPackedFor1252InstallAsTheAuthorsFilesAreCalled) {
  Scenario s("code_page_1252");
  // The author's file names (UTF-8, as on Linux) and their contents.
  const std::map<std::string, std::string> files = {
      {"caf\xC3\xA9.txt", "coffee\r\n"},                         // café.txt
      {"\xC3\x89t\xC3\xA9/na\xC3\xAFve \xE2\x82\xAC.ini", "x"},  // Été/naïve €.ini
      {"\xC5\x92uvre/\xC3\xBF\xC3\x9F.dat", "yz"},              // Œuvre/ÿß.dat
  };
  const fs::path author = s.dir / "author";
  for (const auto& [name, content] : files) addon::test::WriteFileText(author / name, content);
  std::ostringstream out, err;
  const int packed = addon::pack::RunAddonPack(
      {"create", "--codepage", "1252", "--stub", ADDON_INSTALLER_EXE, "--name", "Caf\xC3\xA9",
       "--version", "1", "--kind", "add", "--folder", "Th\xC3\xA9", "--out", s.exe.string(),
       author.string()},
      out, err);
  ASSERT_EQ(0, packed) << err.str();
  s.Seed(s.DefaultRegistry());

  // Wine takes the ANSI code page from the locale: C.UTF-8 gives 1252, and the names it
  // creates appear here as UTF-8.
  const ScopedEnv locale("LC_ALL", "C.UTF-8");
  const RunResult r = s.Run();

  ASSERT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r) << "\n" << r.trace;
  std::map<std::string, std::string> expected = {{"Th\xC3\xA9/", ""},
                                                 {"Th\xC3\xA9/\xC3\x89t\xC3\xA9/", ""},
                                                 {"Th\xC3\xA9/\xC5\x92uvre/", ""}};
  for (const auto& [name, content] : files) expected["Th\xC3\xA9/" + name] = content;
  EXPECT_EQ(expected, Scenario::Tree(s.AddonRoot()));
}

}  // namespace
}  // namespace e2e
