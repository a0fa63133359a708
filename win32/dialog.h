// Helpers for the project's dialog windows (the packer's window): UTF-8 texts of controls
// and the window's DPI, over the wide API.
#pragma once

#include <string>
#include <string_view>

#include "win32/windows_api.h"

namespace win32 {

// UTF-8 and the wide API's UTF-16; an unpaired surrogate becomes U+FFFD.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

// GetDlgItemTextW / SetDlgItemTextW in UTF-8.
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, std::string_view utf8);

// The DPI the window is shown at: GetDpiForWindow where the system has it (Windows 10
// 1607 and later, looked up at run time), else the screen's.
unsigned WindowDpi(HWND window);

// Puts `text` on the clipboard as Unicode text; false when the clipboard is busy.
bool CopyToClipboard(HWND owner, std::wstring_view text);

}  // namespace win32
