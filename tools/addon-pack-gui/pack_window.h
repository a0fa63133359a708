// The packer's window: the form of one `addon-pack create` run, its checks' messages, and
// the packing with progress and Cancel on a worker thread.
#pragma once

#include <string>

namespace addon::gui {

// Shows the window until it is closed; `given` (UTF-8, may be empty) is what the command
// line names, as dropping it on the program's icon gives it: an add-on folder to pack, or
// an installer to look into. Returns the process's exit code.
int RunPackWindow(const std::string& given);

}  // namespace addon::gui
