// Making a folder path with every missing level, outermost first. Shared by the
// add-on root folder and the extraction's target and entry folders.
#pragma once

#include <string>

namespace addon {

// The folder part of a path: everything up to and including its last '\' or ':'
// (empty when there is neither). Pure text; no file-system access.
std::string ParentPart(const std::string& path);

// Creates `path` and every missing folder above it. A trailing '\' is dropped first;
// a path shorter than three characters (a drive root) or an existing folder counts as
// done. Returns whether the folder now exists; raises nothing. The first level that
// cannot be made ends the work.
bool CreateFolderPath(const std::string& path);

}  // namespace addon
