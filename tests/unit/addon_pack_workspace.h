// addon-pack run as a program, for the tests of its commands: a scratch workspace to run
// it in, its usual command line and edits of it, and runs acted on while they write.
// Host build only: it runs processes the POSIX way, and ADDON_PACK names the program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace addon::test {

// `text` quoted for sh.
std::string ShellQuoted(const std::string& text);

struct RunResult {
  int exit_code;
  std::string out, err;
};

// What sha256sum says of `file`.
std::string Sha256Sum(const std::filesystem::path& file);

// The stub line of list and verify for a stub that is not the shipped one (PeStub has no
// version resource).
std::string UnknownStubLine(const std::filesystem::path& stub);

// A scratch folder with an add-on folder, a stub and helpers to run addon-pack in it.
class Workspace {
 public:
  Workspace();
  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path addon() const { return root() / "addon"; }
  std::filesystem::path stub() const { return root() / "stub.exe"; }
  std::filesystem::path out_dir() const { return root() / "out"; }

  // Runs `program` with `args` from the workspace's root; stdout and stderr go to files.
  RunResult Execute(const std::string& program, const std::vector<std::string>& args) const;
  RunResult Pack(const std::vector<std::string>& args) const;

  // The usual create command line, writing `out`.
  std::vector<std::string> CreateArgs(const std::filesystem::path& out) const;

 private:
  const TempFolder root_{"addon-pack-test-"};
};

std::set<std::string> FolderListing(const std::filesystem::path& dir);

std::vector<std::string> Replaced(std::vector<std::string> args, const std::string& option,
                                  const std::string& value);

// `args` with `options` put right after the command.
std::vector<std::string> Inserted(std::vector<std::string> args,
                                  const std::vector<std::string>& options);

std::vector<std::string> Without(std::vector<std::string> args, const std::string& option);

std::vector<std::string> WithCodePage(const std::vector<std::string>& args, const std::string& code_page);

// `text` with every ROOT, ADDON and STUB replaced by the workspace's paths.
std::string WithPaths(std::string text, const Workspace& ws);

// What a run left that was acted on while it wrote: its exit code (nullopt when it ended
// before the act or not by exit) and its stderr.
struct WatchedRun {
  std::optional<int> exit_code;
  std::string err;
};

// Runs `command` (program first) in `dir` and calls `act` with its process id as soon as
// it writes a scratch file in `watched` (on a terminal: and has drawn its progress line).
// Its stderr goes to a file, or with `on_terminal` to a pseudo-terminal.
WatchedRun ActWhenWriting(std::vector<std::string> command, const std::filesystem::path& dir,
                          const std::filesystem::path& watched, const std::function<void(pid_t)>& act,
                          bool on_terminal = false);

WatchedRun InterruptWhenWriting(const std::vector<std::string>& command, const std::filesystem::path& dir,
                                const std::filesystem::path& watched, int signal_number,
                                bool on_terminal = false);

// Large enough that a pack is still running when its first scratch file shows.
void WriteLargeAddon(const Workspace& ws);

}  // namespace addon::test
