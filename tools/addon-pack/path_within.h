// Whether one path lies inside a folder, compared level by level.
#pragma once

#include <filesystem>

namespace addon::pack {

// True when `path` is `folder` or lies below it; both canonical (or made so by the caller).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace addon::pack
