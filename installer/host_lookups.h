// Where the host is installed, where the user's documents are, and the temporary folder.
#pragma once

#include <string>

#include "package/host_registry.h"

namespace addon {

// The host's "InstallLocation" from its uninstall key: the 64-bit view below
// HKEY_LOCAL_MACHINE, or below HKEY_CURRENT_USER only when that key does not open.
// Read in UTF-16, so a host in a folder the ANSI code page cannot name is found too. Empty
// when the host is not installed. Raises win32::RegistryError for a value that cannot be
// read as text.
std::u16string FindHostInstallLocation(const std::string& host_identifier);

// The user's documents folder from the "Personal" shell-folder value, read in UTF-16 so any
// folder name works; empty when absent. Taken as stored: it may be no full path.
std::u16string GetPersonalFolder();

// The system's temporary folder, ending in '\'; empty when the system names none within
// MAX_PATH.
std::u16string GetTempFolder();

}  // namespace addon
