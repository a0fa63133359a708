// Message boxes: the program's own messages and the last-chance error box; debugger texts.
#include "win32/ui.h"

#include <cstdint>

#include "text/message_text.h"
#include "win32/file.h"
#include "win32/windows_api.h"

namespace win32 {

namespace {

std::string FileNameOf(const std::string& path) {
  // Whichever separator comes last decides: "C:\Tools\app.exe" and "C:app.exe" both give
  // "app.exe". A path that ends in a separator gives an empty name.
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string AddressText(const void* address) {
  std::string text;
  // Padded to eight digits, so 0x401000 reads "00401000".
  addon::AppendHex(text, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)), 8);
  return text;
}

}  // namespace

void ShowMessage(const std::string& text, const std::string& caption) {
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

std::string LastChanceText(const std::string& class_name, const std::string& message, const void* address) {
  // The empty test comes first because back() on an empty string is undefined. An empty message
  // therefore gets a full stop as its whole line.
  const bool ends_with_stop = !message.empty() && message.back() == '.';
  return "Exception " + class_name + " in module " + FileNameOf(ModuleFileName()) + " at " + AddressText(address) +
         ".\r\n" + message + (ends_with_stop ? "" : ".") + "\r\n";
}

void ShowLastChanceError(const std::string& class_name, const std::string& message, const void* address) {
  // The temporary text lives until MessageBoxA returns, so its c_str() stays valid while the box
  // is open. With no owner window, MB_TASKMODAL is what disables the thread's other top-level
  // windows.
  MessageBoxA(nullptr, LastChanceText(class_name, message, address).c_str(), "Application Error",
              MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

void WriteDebugText(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace win32
