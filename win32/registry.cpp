// Read-only registry keys and the string-value rule of the installer's two lookups.
#include "win32/registry.h"

#include <algorithm>
#include <cstring>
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

namespace {

// The string-value rule; `query(type, data, size)` is RegQueryValueExW on the value; sizes are in bytes.
template <class Query>
std::u16string ReadStringWith(Query query, const std::string& value_name, const void* raised_at) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (query(&type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::vector<BYTE> data(size);
  DWORD read_size = size;
  if (query(&type, data.data(), &read_size) != ERROR_SUCCESS) {
    throw RegistryError("Failed to get data for '" + value_name + "'", raised_at);
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw RegistryError("Invalid data type for '" + value_name + "'", raised_at);
  }
  // The value's own length bounds the text: one stored without its terminating zero is
  // taken whole, up to its last whole character.
  const std::size_t bytes = std::min<std::size_t>(read_size, size);
  std::u16string text(bytes / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

// Not inlined, so the return address is the caller's: the place in the program that asked for
// the value, which is what the last-chance box shows.
__attribute__((noinline)) std::u16string RegKey::ReadUtf16String(const std::string& value_name) const {
  const void* raised_at = __builtin_return_address(0);
  const HKEY key = static_cast<HKEY>(key_.get());
  const std::wstring name(value_name.begin(), value_name.end());  // value names are ASCII
  const auto query = [&](DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExW(key, name.c_str(), nullptr, type, data, size);
  };
  return ReadStringWith(query, value_name, raised_at);
}

}  // namespace win32
