// The packer's window: the form of one `addon-pack create` run, its checks' messages, and
// the packing with progress and Cancel on a worker thread.
#pragma once

#include <string>

namespace addon::gui {

// Shows the window until it is closed; `folder` (UTF-8, may be empty) is the add-on folder
// given on the command line, as dropping it on the program's icon gives it. Returns the
// process's exit code.
int RunPackWindow(const std::string& folder);

}  // namespace addon::gui
