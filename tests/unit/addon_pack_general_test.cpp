// addon-pack's own options and its standard output, run as a program: --help, --version,
// a full disk and a reader gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

TEST(AddonPack, HelpDescribesEachCommand) {
  Workspace ws;
  const RunResult help = ws.Pack({"--help"});
  EXPECT_EQ(0, help.exit_code);
  for (const char* word :
       {"create", "--stub", "--level", "--threads N", "list", "verify", "OK: N entries", "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

// The first argument only: after "create", --version is the add-on's.
TEST(AddonPack, VersionIsTheProjects) {
  Workspace ws;
  const RunResult version = ws.Pack({"--version"});
  EXPECT_EQ(0, version.exit_code);
#ifdef ADDON_INSTALLER_EXE
  const std::string stub = "sha256 " + Sha256Sum(ADDON_INSTALLER_EXE);
#else
  const std::string stub = "none (built without the installer)";
#endif
  EXPECT_EQ(std::string("addon-pack ") + ADDON_PROJECT_VERSION + "\ninstaller stub: " + stub + "\n",
            version.out);
  EXPECT_EQ("", version.err);
}

TEST(AddonPack, FailedWriteToStandardOutputIsAFailure) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", {1});
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  for (const char* command : {"list", "verify", "--help"}) {
    const RunResult run = ws.Execute("sh", {"-c", "\"$0\" $1 \"$2\" >/dev/full", ADDON_PACK, command,
                                            out.string()});
    EXPECT_EQ(1, run.exit_code) << command;
    EXPECT_EQ("addon-pack: cannot write to standard output: No space left on device\n", run.err)
        << command;
  }
#ifdef ADDON_PACK_EXE
  // The Windows build tells a full disk from a reader gone.
  const RunResult windows = ws.Execute("sh", {"-c", "\"$0\" \"$1\" --help >/dev/full", ADDON_WINE_RUN, ADDON_PACK_EXE});
  EXPECT_EQ(1, windows.exit_code);
  EXPECT_EQ("addon-pack: cannot write to standard output: No space left on device\r\n", windows.err);
#endif
}

// How a run ended whose standard output was a pipe without a reader.
struct PipeRun {
  int status = -1;  // as waitpid gives it
  std::string err;
};

// Runs `command` (program first) in `dir` with standard output a pipe whose reader is
// gone before it starts, and SIGPIPE ignored or not; stderr goes to a file.
PipeRun RunWithReaderGone(std::vector<std::string> command, const fs::path& dir, bool ignore_sigpipe) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) return {};
  close(ends[0]);
  const fs::path err_file = dir / "reader-gone.err";
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    const int err = creat(err_file.c_str(), 0644);
    if (err >= 0 && dup2(err, 2) == 2 && dup2(ends[1], 1) == 1 && chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  PipeRun run;
  if (child < 0 || waitpid(child, &run.status, 0) != child) return {};
  run.err = ReadFileText(err_file);
  fs::remove(err_file);
  return run;
}

// Output whose reader went away ("addon-pack --help | head -1") ends the program quietly:
// on Linux SIGPIPE ends it (or exit 141, 128 + SIGPIPE, where SIGPIPE is ignored), and the
// Windows build exits with 141 too.
TEST(AddonPack, ReaderGoneEndsQuietly) {
  Workspace ws;
  const struct {
    const char* label;
    std::vector<std::string> command;
    bool ignore_sigpipe;
    bool ended_by_sigpipe;
  } rows[] = {
      {"Linux", {ADDON_PACK, "--help"}, false, true},
      {"Linux, SIGPIPE ignored", {ADDON_PACK, "--help"}, true, false},
#ifdef ADDON_PACK_EXE
      {"Windows", {ADDON_WINE_RUN, ADDON_PACK_EXE, "--help"}, false, false},
#endif
  };
  for (const auto& row : rows) {
    const PipeRun run = RunWithReaderGone(row.command, ws.root(), row.ignore_sigpipe);
    if (row.ended_by_sigpipe) {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << row.label << ": " << run.status;
    } else {
      EXPECT_TRUE(WIFEXITED(run.status)) << row.label << ": " << run.status;
      EXPECT_EQ(141, WEXITSTATUS(run.status)) << row.label;
    }
    EXPECT_EQ("", run.err) << row.label;
  }
}

}  // namespace
}  // namespace addon::test
