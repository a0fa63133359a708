// The system's dialogs for choosing a folder or a file, in UTF-8.
#pragma once

#include <optional>
#include <string>

#include "win32/windows_api.h"

namespace addon::gui {

// The folder picker (IFileOpenDialog with FOS_PICKFOLDERS); nothing when cancelled.
// Throws when the system has no such dialog.
std::optional<std::string> PickFolder(HWND owner, const wchar_t* title);

// The Save As and Open dialogs for an .exe; `file` is where they start.
std::optional<std::string> PickProgramToSave(HWND owner, const std::string& file);
std::optional<std::string> PickProgramToOpen(HWND owner);
// The Open dialog for a Windows icon file (.ico); `file` is where it starts.
std::optional<std::string> PickIconToOpen(HWND owner, const std::string& file);

}  // namespace addon::gui
