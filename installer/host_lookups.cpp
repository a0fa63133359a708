// Registry and system look-ups of the installer run.
#include "installer/host_lookups.h"

#include "win32/file.h"
#include "win32/registry.h"

namespace addon {

std::u16string FindHostInstallLocation(const std::string& host_identifier) {
  const std::string path = HostUninstallKey(host_identifier);
  // The machine-wide key wins whenever it opens, even with no value in it.
  for (auto root : {win32::RegistryRoot::LocalMachine, win32::RegistryRoot::CurrentUser}) {
    if (auto key = win32::RegKey::Open(root, path, win32::kKeyReadWow64_64))
      return key->ReadUtf16String(kInstallLocationValue);
  }
  return {};
}

std::u16string GetPersonalFolder() {
  auto key = win32::RegKey::Open(win32::RegistryRoot::CurrentUser, kShellFoldersKey, win32::kKeyRead);
  return key ? key->ReadUtf16String(kPersonalValue) : std::u16string();
}

std::u16string GetTempFolder() { return win32::TempPath(); }

}  // namespace addon
