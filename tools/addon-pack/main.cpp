// addon-pack's entry: picks the command and turns any failure into one line on stderr.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "package/names.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/version.h"

namespace {

using addon::pack::Args;

int Dispatch(const std::string& command, const Args& args) {
  using namespace addon::pack;
  if (command == "create") return RunCreate(args, std::cout);
  if (command == "list") return RunList(args, std::cout);
  if (command == "verify") return RunVerify(args, std::cout, std::cerr);
  throw UsageError("unknown command " + addon::QuotedForMessage(command));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace addon::pack;
  const Args all(argv + 1, argv + argc);
  try {
    if (all.empty()) throw UsageError("no command given");
    if (all[0] == "-h" || all[0] == "help" ||
        std::find(all.begin(), all.end(), "--help") != all.end()) {
      std::cout << kHelpText;
      return kExitOk;
    }
    if (all[0] == "--version") {  // first only: create has a --version of its own
      std::cout << "addon-pack " << kPackerVersion << "\n";
      return kExitOk;
    }
    return Dispatch(all[0], Args(all.begin() + 1, all.end()));
  } catch (const UsageError& e) {
    std::cerr << "addon-pack: " << e.what() << " (see addon-pack --help)\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "addon-pack: " << e.what() << "\n";
    return kExitFailed;
  }
}
