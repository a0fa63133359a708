// The full-path rule for paths read from the registry.
#include "package/windows_path.h"

namespace addon {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text up to the next separator (or the end) from `start`.
std::string_view LevelAt(std::string_view path, std::size_t start) {
  std::size_t end = start;
  while (end < path.size() && !IsSeparator(path[end])) ++end;
  return path.substr(start, end - start);
}

bool IsDriveRooted(std::string_view path) {
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

// "\\server\share...": a server that is "." or "?" makes a device or verbatim path instead.
bool IsUncShare(std::string_view path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const std::string_view server = LevelAt(path, 2);
  if (server.empty() || server == "." || server == "?") return false;
  const std::size_t share_start = 2 + server.size() + 1;
  return share_start < path.size() && !LevelAt(path, share_start).empty();
}

}  // namespace

bool IsFullWindowsPath(std::string_view path) { return IsDriveRooted(path) || IsUncShare(path); }

}  // namespace addon
