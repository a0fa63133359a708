// RunAddonPack: addon-pack as a whole — picks the command, and turns any failure into one
// "addon-pack: ..." line and its exit code.
#include <algorithm>
#include <exception>
#include <string>

#include "package/names.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/version.h"

namespace addon::pack {
namespace {

int Dispatch(const std::string& command, const Args& args, std::ostream& out, std::ostream& err) {
  if (command == "create") return RunCreate(args, out, err);
  if (command == "list") return RunList(args, out);
  if (command == "verify") return RunVerify(args, out, err);
  throw UsageError("unknown command " + QuotedForMessage(command));
}

}  // namespace

int RunAddonPack(const Args& command_line, std::ostream& out, std::ostream& err) {
  try {
    if (command_line.empty()) throw UsageError("no command given");
    if (command_line[0] == "-h" || command_line[0] == "help" ||
        std::find(command_line.begin(), command_line.end(), "--help") != command_line.end()) {
      out << kHelpText;
      return kExitOk;
    }
    if (command_line[0] == "--version") {  // first only: create has a --version of its own
      out << "addon-pack " << kPackerVersion << "\n";
      return kExitOk;
    }
    return Dispatch(command_line[0], Args(command_line.begin() + 1, command_line.end()), out, err);
  } catch (const UsageError& e) {
    err << "addon-pack: " << e.what() << " (see addon-pack --help)\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << "addon-pack: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace addon::pack
