// Installing the package carried by the installer's own file.
#pragma once

#include <cstdint>
#include <string>

#include "package/addon_info.h"

namespace addon {

// What an extraction found and did.
struct ExtractOutcome {
  bool file_missing = false;  // no file at the package path: nothing was read
  std::int32_t entries = 0;   // entries written; 0 also when there is no package or no line
  AddonInfo addon;            // from the trailer; empty when there is no package
};

// Reads the package at the end of `package_path` and writes every entry below
// `addon_root`\Folder, in list order. `Folder` and the entry names are texts in the
// system's ANSI code page; they are converted to UTF-16 before they are split and
// checked, and a text that does not convert is refused. Returns without an error when
// there is no file, no package in it, or an empty list. Every other failure raises, with
// its own message (paths in UTF-8; a package that breaks the format is named by
// `package_path`, and a damaged entry by its number and name); files of earlier entries stay.
// No file is written through a folder link below `addon_root`.
ExtractOutcome ExtractPackage(const std::u16string& addon_root, const std::u16string& package_path);

}  // namespace addon
