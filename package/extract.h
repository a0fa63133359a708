// Installing the package carried by the installer's own file.
#pragma once

#include <cstdint>
#include <string>

namespace addon {

class PackageStream;

// Reads the package at the end of `package_path`, fills AddonInfo from its trailer and
// writes every entry below `addon_root`\Folder. Returns the number of entries written;
// 0 when there is no file (after a warning box), no package in it, or an empty list.
// Every other failure raises; files of earlier entries stay.
std::int32_t ExtractPackage(const std::string& addon_root, const std::string& package_path);

// Inflates the next `entry_size` bytes of `source` (one zlib stream) into `file_path`.
// The content goes to a temporary file beside the target, which replaces the target only
// once the stream has ended with its checksum verified; on any failure the temporary
// file is removed and an existing target keeps its content. Returns the file's size.
std::int64_t InflateEntryToFile(const std::string& file_path, PackageStream& source,
                                std::uint32_t entry_size);

}  // namespace addon
