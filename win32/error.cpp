// System error texts and the exception that carries them.
#include "win32/error.h"

#include "win32/windows_api.h"

namespace win32 {

// Turns Windows error codes into readable exceptions: the constructor fixes the full message at
// once through SystemErrorText, and code() keeps the number for callers that branch on it.
SystemError::SystemError(const std::string& what, std::uint32_t code)
    : std::runtime_error(what + " " + SystemErrorText(code)), code_(code) {}

std::uint32_t SystemError::code() const { return code_; }

std::string SystemErrorText(std::uint32_t code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length != 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  // "Access is denied.\r\n" becomes "Access is denied"; a text of nothing but these characters
  // ends up empty and gets the numbered fallback.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Error " + std::to_string(code);
  return text;
}

std::uint32_t LastError() { return GetLastError(); }

}  // namespace win32
