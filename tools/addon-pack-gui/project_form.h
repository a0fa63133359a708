// The window's form and an add-on folder's project file (addon-pack.ini, project_file.h):
// the form filled from the file, and the file written back from the form, keeping what the
// form does not hold (comments, blank lines, the order of the keys, the excludes and any
// other key) and every line whose value the form leaves as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack-gui/pack_form.h"

namespace addon::gui {

// The form from the bytes of `base.folder`'s project file: the file's values where it has
// them (a relative out or icon joined to the folder), `base`'s (the window's proposals) elsewhere.
// nullopt when the file has a problem create would refuse (the window then leaves the form to
// the user, and Build lists the problems); `problems` gets them.
std::optional<PackForm> FormFromProjectFile(std::string_view bytes, const PackForm& base,
                                            std::vector<std::string>* problems = nullptr);

// The project file's new text for `form`: `existing` (empty for a new file) with the line of
// each of the form's keys (name, version, kind, folder, codepage, level, out, publisher,
// copyright, icon, sign-command) set to the form's value. A line whose value already means the form's is kept byte for byte; a key
// the file lacks is added at the end of the [addon] section, unless the form leaves it at
// create's default (no code page, level 9) or empty; a code page or identity value (publisher,
// copyright, icon, sign-command) the form clears loses its line. Everything else stays, the byte order mark and the line ends included (CR LF for a
// new file, or one of no line end yet).
std::string ProjectFileText(std::string_view existing, const PackForm& form);

// The bytes of `folder`'s project file; nullopt when it has none. Throws when it cannot be read.
std::optional<std::string> ReadProjectFileOf(const std::string& folder);

// Writes ProjectFileText of the form's folder's project file (or of none) to that file, and
// returns its path. Throws, naming the file, when it cannot be written; the old file then
// stays as it was.
std::filesystem::path SaveProjectFile(const PackForm& form);

}  // namespace addon::gui
