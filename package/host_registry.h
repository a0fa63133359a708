// Where the host and the user's documents folder are registered: the installer reads these
// keys, and `addon-pack try` writes them into the Wine prefix it installs in.
#pragma once

#include <string>

namespace addon {

// The identifier of the host's installer, braces not included.
inline constexpr const char* kHostIdentifier = "5B2E9C17-3F60-4D8A-9E41-B7C0A2F3D958";

// The host's uninstall key (below HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER) and its value
// that names the host's folder.
inline std::string HostUninstallKey(const std::string& host_identifier = kHostIdentifier) {
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + host_identifier + "}_is1";
}
inline constexpr const char* kInstallLocationValue = "InstallLocation";

// The user's shell folders (below HKEY_CURRENT_USER) and the value that names Documents.
inline constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kPersonalValue = "Personal";

}  // namespace addon
