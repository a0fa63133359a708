// Rules for the paths a package carries: the installer's refusal rule and the stricter
// rule that also keeps every name a valid Windows file path.
#include "package/names.h"

#include <vector>

namespace addon {
namespace {

template <class Char>
bool IsSeparator(Char c) { return c == '\\' || c == '/'; }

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

// Windows opens a device, not a file, for these names, whatever extension follows; and
// for the console's own two names as they stand.
bool IsDeviceName(std::string_view level) {
  const std::string whole = Upper(level);
  if (whole == "CONIN$" || whole == "CONOUT$") return true;
  const std::string base = Upper(level.substr(0, level.find('.')));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return true;
  }
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
      base[3] <= '9') {
    return true;
  }
  return false;
}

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
    if (IsDeviceName(level)) return "names a device (" + std::string(level) + ")";
  }
  return std::nullopt;
}

// The refusal rule looks only at ASCII characters, so it reads the same on bytes of any
// single-byte code page and on UTF-16 text.
template <class Char>
bool IsRefused(std::basic_string_view<Char> path) {
  if (path.empty()) return false;
  if (IsSeparator(path.front())) return true;
  if (path.find(Char(':')) != path.npos) return true;  // also every drive letter
  for (const auto level : Levels(path)) {
    if (level.size() == 2 && level[0] == '.' && level[1] == '.') return true;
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
