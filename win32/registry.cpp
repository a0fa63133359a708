// Read-only registry keys and the string-value rule of the installer's two lookups.
#include "win32/registry.h"

#include <algorithm>
#include <vector>

#include "win32/windows_api.h"

namespace win32 {

RegistryError::RegistryError(const std::string& message, const void* raised_at)
    : std::runtime_error(message), raised_at_(raised_at) {}

const void* RegistryError::raised_at() const { return raised_at_; }

namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

void RegKey::KeyTraits::Close(Handle key) noexcept { RegCloseKey(static_cast<HKEY>(key)); }

RegKey::RegKey(void* key) : key_(key) {}

std::optional<RegKey> RegKey::Open(RegistryRoot root, const std::string& path, std::uint32_t access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKey(root), path.c_str(), 0, access, &key) != ERROR_SUCCESS) return std::nullopt;
  return RegKey(key);
}

// Not inlined, so the return address is the caller's: the place in the program that asked for
// the value, which is what the last-chance box shows.
__attribute__((noinline)) std::string RegKey::ReadString(const std::string& value_name) const {
  const void* raised_at = __builtin_return_address(0);
  const HKEY key = static_cast<HKEY>(key_.get());
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) {
    return {};
  }
  std::vector<char> data(size);
  DWORD read_size = size;
  if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &read_size) != ERROR_SUCCESS) {
    throw RegistryError("Failed to get data for '" + value_name + "'", raised_at);
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw RegistryError("Invalid data type for '" + value_name + "'", raised_at);
  }
  // The value's own length bounds the text: one stored without its terminating zero is taken whole.
  data.resize(std::min<std::size_t>(read_size, size));
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

}  // namespace win32
