// The commands of addon-pack, each a function from its arguments to an exit code.
// Failures are thrown: UsageError for a wrong command line, std::exception otherwise;
// RunAddonPack, the whole program, turns them into one "addon-pack: ..." line.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace addon::pack {

// The command line is wrong (a missing or unknown option, a bad value).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The checks before packing found problems: each one line, naming its path; and maybe a
// hint that goes for several of them, said once after them.
class ChecksFailed : public std::runtime_error {
 public:
  explicit ChecksFailed(std::vector<std::string> problems, std::optional<std::string> hint = std::nullopt);
  const std::vector<std::string>& problems() const { return problems_; }
  const std::optional<std::string>& hint() const { return hint_; }

 private:
  std::vector<std::string> problems_;
  std::optional<std::string> hint_;
};

// The most problems listed one by one; the count names them all.
inline constexpr std::size_t kMaxProblemsListed = 50;

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not do its work, or verify failed
inline constexpr int kExitUsage = 2;
// Standard output's reader went away (a closed pipe): what a shell shows for a program
// SIGPIPE ended on Linux, 128 + 13, given by the Windows build to match.
inline constexpr int kExitReaderGone = 141;

using Args = std::vector<std::string>;

// The whole program: `command_line` is everything after the program's name, where -q, -v
// and -W may also come before the command. Runs the command it names (or prints the help
// to `out` for "-h", "help [COMMAND]" or a "--help" anywhere: after a command, its part)
// and returns the exit code; a failure becomes one "addon-pack: ..." line on `err` (failed
// checks: a line per problem and a closing count, one problem included). A failed write to
// `out` is a failure, but for a reader that went away: that ends it quietly with
// kExitReaderGone. An interruption (see temporary_files.h) returns its own code.
int RunAddonPack(const Args& command_line, std::ostream& out, std::ostream& err);

int RunCreate(const Args& args, std::ostream& out, std::ostream& err);
int RunList(const Args& args, std::ostream& out, std::ostream& err);
int RunVerify(const Args& args, std::ostream& out, std::ostream& err);
int RunExtract(const Args& args, std::ostream& out, std::ostream& err);
// Runs an installer under Wine with a stand-in host (Linux only): 0 when it installed.
int RunTry(const Args& args, std::ostream& out, std::ostream& err);

// What `addon-pack --help` prints (`command` empty), or `addon-pack COMMAND --help`: the
// command's part and the lines every command shares; nullopt for no such command.
std::optional<std::string> HelpText(const std::string& command = "");

}  // namespace addon::pack
