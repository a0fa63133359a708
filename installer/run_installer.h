// The one sequence the installer exists to run.
#pragma once

#include <string>
#include <string_view>

namespace addon {

// Below the user's documents folder.
inline constexpr std::u16string_view kAddonRootBelowDocuments = u"\\Varnek\\Orvalin\\addons";

// Finds the host, makes the add-on root folder below the user's documents folder (a full
// path, in UTF-16), extracts the package carried by the program's own file, reports the
// install to the host's log library and tells the user the outcome. The extraction and the
// report wait for any other installer of the session to finish them first (a named
// mutex; a wait of over two seconds is told in a box), the outcome is shown only once the
// turn is given back, and the report loads no library unless the host's install location
// is a full path. Registry read errors are not caught here (they end the program through
// the last-chance error box); every failure of the extraction or the report is, and its
// message goes to a debugger (win32::WriteDebugText).
void RunInstaller();

// The host's log library inside the install location. A separator is added when the
// stored location lacks one, so the file is looked for inside that folder.
std::u16string LibraryPath(const std::u16string& install_location);

}  // namespace addon
