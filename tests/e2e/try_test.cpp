// `addon-pack try` as an author runs it: the packer installed by `cmake --install` (in a
// staging folder) tries a good installer with the stand-in host library installed beside it,
// and the build's packer a damaged one with the library named by --host-library. Each run
// makes its own Wine prefix in the temporary folder (TMPDIR), which must be empty again after,
// also when the run is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "scenario.h"
#include "tests/support/files.h"

extern char** environ;

namespace e2e {
namespace {
namespace fs = std::filesystem;
using addon::test::ReadFileText;

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct TryResult {
  int exit_code = -1;
  std::string out, err;
  std::string Describe() const { return "exit code " + std::to_string(exit_code) + "\n" + out + err; }
};

// Runs `addon-pack try ARGS...` with `temporary` as its temporary folder and no display.
TryResult RunTry(const fs::path& packer, const std::vector<std::string>& args, const fs::path& temporary,
                 const fs::path& scratch) {
  fs::create_directories(temporary);
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + Quoted(temporary.string()) + " timeout -k 5 " +
                        std::to_string(300 * TimeScale()) + " " + Quoted(packer.string()) + " try";
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " </dev/null >" + Quoted((scratch / "try.out").string()) + " 2>" + Quoted((scratch / "try.err").string());
  const int status = std::system(command.c_str());
  TryResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileText(scratch / "try.out");
  result.err = ReadFileText(scratch / "try.err");
  return result;
}

bool Empty(const fs::path& folder) { return fs::is_empty(folder); }

TEST(Try, GoodInstallerReportsTheBoxTheFilesAndTheHostCallsAndLeavesNothing) {
  Scenario s("try_good");
  const fs::path stage = s.dir / "stage", log = s.dir / "install.log";
  const std::string install = std::string(ADDON_CMAKE) + " -E env DESTDIR=" + Quoted(stage.string()) + " " +
                              ADDON_CMAKE + " --install " + ADDON_HOST_BUILD_DIR + " --prefix /usr >" +
                              Quoted(log.string()) + " 2>&1";
  ASSERT_EQ(0, std::system(install.c_str())) << ReadFileText(log);
  s.WritePackage();

  const TryResult r = RunTry(stage / "usr/bin/addon-pack", {s.exe.string()}, s.dir / "tmp", s.dir);

  EXPECT_EQ(r.exit_code, 0) << r.Describe();
  EXPECT_NE(r.out.find("Message box: \"Addons install successful!\" (caption \"Information\")\nExit code: 0\n"),
            std::string::npos)
      << r.Describe();
  EXPECT_NE(r.out.find("Installed below Documents\\Varnek\\Orvalin\\addons: 2 files, 19.6 KiB (20,022 bytes)\n"
                       "  free\\\n"
                       "  free\\readme.txt  19 bytes\n"
                       "  free\\skins\\\n"
                       "  free\\skins\\dark.ini  20,003 bytes\n"),
            std::string::npos)
      << r.Describe();
  // The stand-in library was loaded, opened the log with the add-on's line and was released.
  EXPECT_NE(r.out.find("The host's LogFile.dll was told:\n  attach\n  1|"), std::string::npos) << r.Describe();
  EXPECT_NE(r.out.find("  detach\n"), std::string::npos) << r.Describe();
  EXPECT_TRUE(Empty(s.dir / "tmp")) << "left in the temporary folder: " << fs::directory_iterator(s.dir / "tmp")->path();
}

TEST(Try, DamagedInstallerFailsWithExitCodeOneAndLeavesNothing) {
  Scenario s("try_damaged");
  s.WritePackage();
  // A byte in the middle of the second entry's zlib stream.
  std::string bytes = ReadFileText(s.exe);
  const Bytes stream = ZlibCompress(SampleFiles()[1].second);
  const std::size_t at = bytes.find(ToText(stream));
  ASSERT_NE(at, std::string::npos) << "the entry's stream is not in the installer";
  bytes.at(at + stream.size() / 2) ^= 0x5A;
  addon::test::WriteFileText(s.exe, bytes);

  const TryResult r = RunTry(ADDON_PACK, {"--host-library", std::string(ADDON_STAND_IN_HOST_LIBRARY), s.exe.string()},
                             s.dir / "tmp", s.dir);

  EXPECT_EQ(r.exit_code, 1) << r.Describe();
  EXPECT_NE(r.out.find("Message box: \"Failed installation!\" (caption \"Information\")\n"), std::string::npos)
      << r.Describe();
  EXPECT_TRUE(Empty(s.dir / "tmp")) << "left in the temporary folder: " << fs::directory_iterator(s.dir / "tmp")->path();
}

TEST(Try, InterruptedWhileMakingThePrefixLeavesNothing) {
  Scenario s("try_interrupted");
  s.WritePackage();
  const fs::path temporary = s.dir / "tmp";
  fs::create_directories(temporary);
  const std::string tmpdir = "TMPDIR=" + temporary.string();
  std::vector<std::string> argv = {"env", "-u", "DISPLAY", tmpdir, ADDON_PACK, "try", "--host-library",
                                   ADDON_STAND_IN_HOST_LIBRARY, s.exe.string()};
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string err_file = (s.dir / "try.err").string();
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A signal the test's own parent ignores would stay ignored: the default action for the run.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawnp(&pid, "env", &actions, &attributes, pointers.data(), environ));
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Interrupted once the prefix is on its way: wineboot has begun to fill it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60 * TimeScale());
  const auto prefix_begun = [&] {
    for (const auto& run : fs::directory_iterator(temporary))
      if (fs::exists(run.path() / "wineprefix" / "drive_c")) return true;
    return false;
  };
  while (!prefix_begun() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFileText(err_file);
  EXPECT_NE(ReadFileText(err_file).find("addon-pack: interrupted\n"), std::string::npos) << ReadFileText(err_file);
  EXPECT_TRUE(Empty(temporary)) << "left in the temporary folder: " << fs::directory_iterator(temporary)->path();
}

}  // namespace
}  // namespace e2e
