// The window that looks into an existing installer: what `addon-pack list` shows of it
// (its texts, its entries with their sizes, the stub's version and hash, signed or not),
// with Verify and Extract to a folder.
#pragma once

#include <string>

#include "win32/windows_api.h"

namespace addon::gui {

// Modal over `owner` until closed; `installer` is a UTF-8 path.
void ShowInstallerWindow(HWND owner, const std::string& installer);

}  // namespace addon::gui
