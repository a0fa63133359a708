// The command line a user types into cmd.exe to run the same `addon-pack create` as the
// packer's window: the window copies it, so a build can be repeated or scripted.
#pragma once

#include <string>

#include "tools/addon-pack/commands.h"

namespace addon::gui {

// "addon-pack" and `args`, separated by blanks, written so that after cmd.exe has read the
// line (its quoting and its carets), CommandLineToArgvW (and the C run time's own
// splitting) gives back exactly `args`. Arguments without blanks, quotes or cmd.exe's
// special characters stay as they are.
std::string CommandLineText(const pack::Args& args);

}  // namespace addon::gui
