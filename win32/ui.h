// What the program tells: message boxes (its own messages and the run time's last-chance
// error box), and texts for a debugger, which users never see.
#pragma once

#include <string>

namespace win32 {

void ShowMessage(const std::string& text, const std::string& caption);   // MessageBoxA(nullptr, text, caption, MB_OK)

// The last-chance error box: caption "Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL, text
// "Exception <class_name> in module <module file name without folder> at <address>.\r\n<message>[.]\r\n"
// (a full stop added when the message does not already end with one). Address printed as 8 uppercase hex digits.
void ShowLastChanceError(const std::string& class_name, const std::string& message, const void* address);
std::string LastChanceText(const std::string& class_name, const std::string& message, const void* address);  // the text above, testable

// OutputDebugStringA: for a debugger attached to the program, or Wine's trace (+debugstr).
void WriteDebugText(const std::string& text);

}  // namespace win32
