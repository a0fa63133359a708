// Rules for the paths a package carries: the installer's refusal rule and the stricter
// rule that also keeps every name a valid Windows file path.
#include "package/names.h"

#include <type_traits>
#include <vector>

#include "text/message_text.h"

namespace addon {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The levels of a path, split at '\' and '/'. An empty text has one empty level.
template <class Char>
std::vector<std::basic_string_view<Char>> Levels(std::basic_string_view<Char> path) {
  std::vector<std::basic_string_view<Char>> levels;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      levels.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return levels;
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// The superscript digits Windows takes for the digit of a COM or LPT port (COM and a
// superscript one is a port like COM1): U+00B9, U+00B2 and U+00B3, whose bytes in code page
// 1252 (and the other single-byte code pages that hold them) have the same values. The byte
// form reads the bytes so.
template <class Char>
bool IsSuperscriptDigit(Char c) {
  const auto value = static_cast<std::make_unsigned_t<Char>>(c);
  return value == 0xB9 || value == 0xB2 || value == 0xB3;
}

// The part of a level Windows compares with the device names: up to the first '.', less
// the blanks it ends in ("con .txt" is CON).
template <class Char>
std::basic_string_view<Char> DeviceBase(std::basic_string_view<Char> level) {
  auto base = level.substr(0, level.find(Char('.')));
  while (!base.empty() && base.back() == Char(' ')) base.remove_suffix(1);
  return base;
}

template <class Char>
bool IsAsciiNoCase(std::basic_string_view<Char> text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c != Char(upper[i]) && !(upper[i] >= 'A' && upper[i] <= 'Z' && c == Char(upper[i] - 'A' + 'a'))) return false;
  }
  return true;
}

// A COM or LPT port with a superscript digit, whatever extension follows. Windows opens a
// device for it, but not every system's path resolution shows that (Wine's does not), so
// the installer's own name rule refuses it rather than the check of where a path resolves.
template <class Char>
bool IsSuperscriptPort(std::basic_string_view<Char> level) {
  const auto base = DeviceBase(level);
  return base.size() == 4 && IsSuperscriptDigit(base[3]) &&
         (IsAsciiNoCase(base.substr(0, 3), "COM") || IsAsciiNoCase(base.substr(0, 3), "LPT"));
}

// Windows opens a device, not a file, for these names, whatever extension follows; and
// for the console's own two names as they stand.
bool IsDeviceName(std::string_view level) {
  const std::string whole = Upper(level);
  if (whole == "CONIN$" || whole == "CONOUT$") return true;
  const std::string base = Upper(DeviceBase(level));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return true;
  }
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
      base[3] <= '9') {
    return true;
  }
  return IsSuperscriptPort(level);
}

// The installer makes folders only at '\': a '/' reaches Windows inside one level, whose
// folder was never made, so the installer fails on it.
constexpr const char* kSlash =
    "holds a '/', which the installer does not take for a folder level (it makes folders only at '\\')";

std::string Holds(char c) { return std::string("holds a '") + c + "'"; }

// Problems shared by EntryName and Folder; `path` is not empty.
std::optional<std::string> PathProblem(std::string_view path) {
  if (IsSeparator(path.front())) return "begins with a separator";
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return "begins with a drive";
  for (char c : path) {
    if (c == '\0') return "holds a NUL";
    if (c == '\r' || c == '\n') return "holds a line break";
    if (static_cast<unsigned char>(c) < 0x20) return "holds a control character";
    if (c == '|' || c == ':' || c == '<' || c == '>' || c == '"' || c == '?' || c == '*') {
      return Holds(c);
    }
  }
  if (path.back() == '\\') return "ends with '\\'";
  if (path.back() == '/') return "ends with '/'";
  for (std::string_view level : Levels(path)) {
    if (level == "..") return "has a '..' level";
    if (level == ".") return "has a '.' level";
    if (level.empty()) return "has an empty level";
    // Windows drops a trailing dot or blank of a file name, so the file would get
    // another name than the package says.
    if (level.back() == '.' || level.back() == ' ') return "has a level ending in '.' or ' '";
    // A superscript digit is a byte beyond ASCII, shown escaped: the code page is not known here.
    if (IsDeviceName(level)) return "names a device (" + EscapedForTerminal(level) + ")";
  }
  if (path.find('/') != std::string_view::npos) return kSlash;
  return std::nullopt;
}

// The refusal rule looks at ASCII characters and the three superscript digits, so it reads
// the same on bytes of code page 1252 and on UTF-16 text.
template <class Char>
bool IsRefused(std::basic_string_view<Char> path) {
  if (path.empty()) return false;
  if (IsSeparator(path.front())) return true;
  if (path.find(Char(':')) != path.npos) return true;  // also every drive letter
  for (const auto level : Levels(path)) {
    if (level.size() == 2 && level[0] == '.' && level[1] == '.') return true;
    if (IsSuperscriptPort(level)) return true;
  }
  return false;
}

}  // namespace

bool IsRefusedPath(std::string_view path) { return IsRefused(path); }

bool IsRefusedPath(std::u16string_view path) { return IsRefused(path); }

std::optional<std::string> EntryNameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  return PathProblem(name);
}

std::optional<std::string> FolderProblem(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  if (folder.size() > 255) return "is longer than 255 bytes";
  return PathProblem(folder);
}
}  // namespace addon
