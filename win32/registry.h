// Read-only access to registry keys and their string values.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "win32/scoped_handle.h"

namespace win32 {

enum class RegistryRoot { LocalMachine, CurrentUser };

// The one error a registry read raises; its class name for the last-chance box is "ERegistryException".
class RegistryError : public std::runtime_error {
 public:
  // `raised_at` is a code address inside the program where the read was asked for, for the
  // last-chance error box.
  RegistryError(const std::string& message, const void* raised_at);
  const void* raised_at() const;

 private:
  const void* raised_at_;
};

inline constexpr const char* kRegistryErrorClassName = "ERegistryException";

class RegKey {   // owns an open key; closes it in the destructor; move-only
 public:
  // RegOpenKeyExA with exactly this access mask; never creates. nullopt on any failure (absent key counts as absent).
  static std::optional<RegKey> Open(RegistryRoot root, const std::string& path, std::uint32_t access);

  // String-value rule, through RegQueryValueExW twice (type+size first, then data into a buffer of exactly that size).
  // Absent value / first query fails / size 0 -> "". Second read fails -> RegistryError("Failed to get data for '<name>'").
  // Type not REG_SZ/REG_EXPAND_SZ -> RegistryError("Invalid data type for '<name>'") (checked after the data read).
  // Result = data up to the first zero character (a value stored without a terminating zero is taken whole, up to its
  // last whole character); REG_EXPAND_SZ not expanded. The value as UTF-16, whatever the ANSI code page can express.
  // `value_name` is ASCII. The error's raised_at() is the address this was called from.
  std::u16string ReadUtf16String(const std::string& value_name) const;

 private:
  struct KeyTraits {  // an HKEY; null when moved from
    using Handle = void*;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle key) noexcept;
  };

  explicit RegKey(void* key);
  ScopedHandle<KeyTraits> key_;
};

inline constexpr std::uint32_t kKeyReadWow64_64 = 0x20119;  // KEY_READ | KEY_WOW64_64KEY
inline constexpr std::uint32_t kKeyRead = 0x20019;          // KEY_READ

}  // namespace win32
