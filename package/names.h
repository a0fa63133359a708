// Which EntryName and Folder texts a package may carry. Two rules: the installer's refusal
// rule (keeps every file below the add-on root folder), and the stricter rule the packer
// and `verify` apply (the name must also make a valid Windows file path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace addon {

// Refusal rule used by the installer for `Folder` and every `EntryName`: refuses a leading
// '\' or '/', a drive letter followed by ':', any component (between '\' or '/') that is
// exactly "..", and any ':' anywhere. Empty is NOT refused here. The installer applies it
// to UTF-16 text, after converting from the ANSI code page, so a double-byte character
// whose second byte is that of '\' is one character, not a separator; the byte form holds
// for single-byte code pages only.
bool IsRefusedPath(std::string_view path);
bool IsRefusedPath(std::u16string_view path);

// Packer/verify rule for an EntryName: nullopt when fit, else a short reason
// ("is empty", "holds a '|'", "holds a ':'", "ends with '\\'", "has a '..' level", ...).
std::optional<std::string> EntryNameProblem(std::string_view name);

// The same for `Folder`; an empty folder is fine.
std::optional<std::string> FolderProblem(std::string_view folder);

}  // namespace addon
