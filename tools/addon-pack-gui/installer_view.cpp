// The packer's list, verify and extract on an installer the window opened.
#include "tools/addon-pack-gui/installer_view.h"

#include <sstream>

namespace addon::gui {

pack::Args InstallerArgs(InstallerAction action, const std::string& installer,
                         std::optional<unsigned> code_page, const std::string& folder) {
  pack::Args args = {action == InstallerAction::kList     ? "list"
                     : action == InstallerAction::kVerify ? "verify"
                                                          : "extract"};
  // Goes in for verify as well as list and extract: verifying a.exe with 1252 gives verify
  // --codepage 1252 -- a.exe.
  if (code_page) args.insert(args.end(), {"--codepage", std::to_string(*code_page)});
  // Options must come before the "--", so that a path starting with '-' is not read as one.
  args.insert(args.end(), {"--", installer});
  if (action == InstallerAction::kExtract) args.push_back(folder);
  return args;
}

// An exception from the command passes through to the caller; the installer window's worker turns
// it into output text.
CommandOutput RunPackerCommand(const pack::Args& args) {
  std::ostringstream out, err;
  CommandOutput output;
  output.exit_code = pack::RunAddonPack(args, out, err);
  output.text = out.str() + err.str();
  return output;
}

}  // namespace addon::gui
