// Errors of the Windows layer: a failed system call carries the system's own description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace win32 {

// A failed system call, with the system's own description appended.
class SystemError : public std::runtime_error {
 public:
  // what() is `what`, a blank, then SystemErrorText(code): "Cannot open file \"x\". The system
  // cannot find the file specified".
  SystemError(const std::string& what, std::uint32_t code);
  std::uint32_t code() const;

 private:
  std::uint32_t code_;
};

// The system's description of an error code (FormatMessageA), with trailing CR, LF, full
// stops and blanks trimmed. "Error <code>" when the system has no text for it.
std::string SystemErrorText(std::uint32_t code);

// GetLastError() of the calling thread.
std::uint32_t LastError();

}  // namespace win32
