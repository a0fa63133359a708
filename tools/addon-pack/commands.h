// The commands of addon-pack, each a function from its arguments to an exit code.
// Failures are thrown: UsageError for a wrong command line, std::exception otherwise;
// RunAddonPack, the whole program, turns them into one "addon-pack: ..." line.
#pragma once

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

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not do its work, or verify failed
inline constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

// The whole program: `command_line` is everything after the program's name. Runs the
// command it names (or prints the help to `out` for "-h", "help" or a "--help" anywhere)
// and returns the exit code; a failure becomes one "addon-pack: ..." line on `err`.
int RunAddonPack(const Args& command_line, std::ostream& out, std::ostream& err);

int RunCreate(const Args& args, std::ostream& out, std::ostream& err);
int RunList(const Args& args, std::ostream& out);
int RunVerify(const Args& args, std::ostream& out, std::ostream& err);

// What `addon-pack --help` prints.
extern const char kHelpText[];

}  // namespace addon::pack
