// Whether one path lies inside a folder, compared level by level as the file system
// matches names (on Windows ignoring case).
#pragma once

#include <filesystem>

namespace addon::pack {

// True when `path` is `folder` or lies below it; both canonical (or made so by the caller).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when `a` and `b` name the same file; both canonical.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the file system takes the two levels (names of one folder level) for the same
// name: ignoring case on Windows, byte for byte on Linux.
bool SameLevel(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace addon::pack
