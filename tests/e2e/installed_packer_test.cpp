// The packer as `cmake --install` puts it in place, here in a staging folder (DESTDIR):
// its create, given no --stub, packs behind the stub installed with it, and the installer
// it writes installs under Wine like any other.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "outcome.h"
#include "scenario.h"
#include "tests/support/files.h"

extern char** environ;

namespace e2e {
namespace {
namespace fs = std::filesystem;

// Runs `argv` (no shell between), its output and errors into `log`; the exit code, or -1.
int RunLogged(std::vector<std::string> argv, const fs::path& log) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = 0;
  const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using addon::test::EntryPath;
using addon::test::ReadFileText;

TEST(InstalledPacker, CreateWithoutStubMakesAnInstallerThatInstalls) {
  Scenario s("installed_packer");
  const fs::path stage = s.dir / "stage", log = s.dir / "commands.log", addon = s.dir / "addon";
  ASSERT_EQ(0, RunLogged({ADDON_CMAKE, "-E", "env", "DESTDIR=" + stage.string(), ADDON_CMAKE,
                          "--install", ADDON_HOST_BUILD_DIR, "--prefix", "/usr"},
                         log))
      << ReadFileText(log);
  const auto installed = Scenario::Tree(stage / "usr/share/addon-pack");
  ASSERT_EQ(installed.count("Addons_install.exe"), 1u) << "no stub installed";
  EXPECT_EQ(installed.at("Addons_install.exe"),
            std::string(InstallerStub().begin(), InstallerStub().end()));
  addon::test::WriteEntriesAsFiles(addon, SampleFiles());
  const addon::PackageTrailer t = SampleTrailer();
  ASSERT_EQ(0, RunLogged({(stage / "usr/bin/addon-pack").string(), "create", "--name", t.Name,
                          "--version", t.Version, "--kind", t.Kind, "--folder", t.Folder, "--out",
                          s.exe.string(), addon.string()},
                         log))
      << ReadFileText(log);
  s.Seed(s.DefaultRegistry());
  const auto before = s.OutsideBesidesRootParents();

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(OutcomeOf(r), Outcome::Installed) << Describe(r) << "\n" << r.trace;
  const auto tree = Scenario::Tree(s.AddonRoot());
  for (const auto& [name, bytes] : SampleFiles()) {
    const std::string path = t.Folder + "/" + EntryPath(name);
    ASSERT_EQ(tree.count(path), 1u) << path;
    EXPECT_EQ(tree.at(path), std::string(bytes.begin(), bytes.end())) << path;
  }
  EXPECT_EQ(s.OutsideBesidesRootParents(), before);
}

}  // namespace
}  // namespace e2e
