// Which EntryName and Folder texts a package may carry. Two rules: the installer's refusal
// rule (keeps every file below the add-on root folder), and the stricter rule the packer
// and `verify` apply (the name must also make a valid Windows file path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace addon {

// Windows takes both '\' and '/' between the levels of a path, and so does every rule here.
template <class Char>
constexpr bool IsSeparator(Char c) { return c == '\\' || c == '/'; }

// What Windows drops from the end of a path's last level.
template <class Char>
inline constexpr Char kTrimmedAtEnd[] = {Char('.'), Char(' '), Char(0)};

// How Windows forms one level of a path it is given (GetFullPathNameW's normalisation):
// a level at the end of the path loses every dot and blank it ends in, a level inside it
// at most one dot. "." and ".." are left as they are (they step between folders), and so
// is a level of three or more dots inside a path. The one model of Windows' trimming:
// the installer's check of the folders it makes and `verify`'s review of names use it.
template <class Char>
std::basic_string_view<Char> LevelAsFormed(std::basic_string_view<Char> level, bool at_end) {
  const auto dots = level.find_first_not_of(Char('.'));
  if (level.size() <= 2 && dots == level.npos) return level;
  if (at_end) return level.substr(0, level.find_last_not_of(std::basic_string_view<Char>(kTrimmedAtEnd<Char>)) + 1);
  if (dots == level.npos || level.back() != Char('.')) return level;
  return level.substr(0, level.size() - 1);
}

// Whether a folder whose last level is `level` is reached, inside the paths below it, by
// the name Windows made it by: "sub." is ("sub" both times); "sub ", "sub.." and "..." are
// not ("sub", "sub" and "" made; "sub ", "sub." and "..." reached).
template <class Char>
bool ReachedAsMade(std::basic_string_view<Char> level) {
  return LevelAsFormed(level, true) == LevelAsFormed(level, false);
}

// Refusal rule used by the installer for `Folder` and every `EntryName`: refuses a leading
// '\' or '/', a drive letter followed by ':', any component (between '\' or '/') that is
// exactly "..", any ':' anywhere, and a component that is COM or LPT with a superscript
// digit (U+00B9, U+00B2, U+00B3; bytes B9, B2, B3), in any case, with or without an
// extension: a device Windows opens that its path resolution may not show (the other
// device names are left to the check of where a path resolves). Empty is NOT refused
// here. The installer applies it to UTF-16 text, after converting from the ANSI code page, so a double-byte character
// whose second byte is that of '\' is one character, not a separator; the byte form holds
// for single-byte code pages only.
bool IsRefusedPath(std::string_view path);
bool IsRefusedPath(std::u16string_view path);

// Packer/verify rule for an EntryName: nullopt when fit, else a short reason
// ("is empty", "holds a '|'", "holds a ':'", "ends with '\\'", "has a '..' level", "names a
// device (COM1)", "holds a '/', ..." ...). Device names include COM and LPT with a
// superscript digit, read as the bytes of code page 1252.
std::optional<std::string> EntryNameProblem(std::string_view name);

// The same for `Folder`; an empty folder is fine.
std::optional<std::string> FolderProblem(std::string_view folder);

}  // namespace addon
