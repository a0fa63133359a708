// What the packer's window shows of an existing installer, and what it does with one: the
// packer's own `list`, `verify` and `extract` commands, run as functions on the window's
// choices, their output kept as the window's text.
#pragma once

#include <optional>
#include <string>

#include "tools/addon-pack/commands.h"

namespace addon::gui {

enum class InstallerAction { kList, kVerify, kExtract };

// The arguments of `addon-pack` for the action (the command's name first). With a code
// page, list and extract read the names in it (the system's ANSI one, as the host will);
// `folder` is where extract writes.
pack::Args InstallerArgs(InstallerAction action, const std::string& installer,
                         std::optional<unsigned> code_page, const std::string& folder = "");

struct CommandOutput {
  int exit_code = 0;
  std::string text;  // standard output, then the error stream, as addon-pack prints them
};

// RunAddonPack on `args` with both streams kept.
CommandOutput RunPackerCommand(const pack::Args& args);

}  // namespace addon::gui
