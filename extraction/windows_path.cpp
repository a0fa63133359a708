// Windows' path rules as pure text.
#include "extraction/windows_path.h"

#include "package/names.h"

namespace addon {
namespace {

// Tests, splits and rewrites path text without asking Windows, so results depend on the characters
// alone. The full-path tests share templates for ANSI bytes and UTF-16. ParentPart keeps the
// closing '\' that WithoutTrailingBackslash drops, so climbing a path level by level takes both in
// turn.
constexpr std::u16string_view kTemporaryPrefix = u"~addon-install.";
constexpr std::u16string_view kTemporarySuffix = u".part";

template <class Char>
bool IsAsciiLetter(Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text up to the next separator (or the end) from `start`.
template <class Char>
std::basic_string_view<Char> LevelAt(std::basic_string_view<Char> path, std::size_t start) {
  std::size_t end = start;
  while (end < path.size() && !IsSeparator(path[end])) ++end;
  return path.substr(start, end - start);
}

template <class Char>
bool IsDriveRooted(std::basic_string_view<Char> path) {
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

// "\\server\share...": a server that is "." or "?" makes a device or verbatim path instead.
template <class Char>
bool IsUncShare(std::basic_string_view<Char> path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const auto server = LevelAt(path, 2);
  if (server.empty() || (server.size() == 1 && (server[0] == '.' || server[0] == '?'))) return false;
  // Skips the two leading separators, the server and one more: "\\srv\share" gives 2 + 3 + 1 = 6,
  // the share's first letter, while "\\srv" has only 5 characters and fails.
  const std::size_t share_start = 2 + server.size() + 1;
  return share_start < path.size() && !LevelAt(path, share_start).empty();
}

template <class Char>
bool IsFull(std::basic_string_view<Char> path) {
  return IsDriveRooted(path) || IsUncShare(path);
}

}  // namespace

bool IsFullWindowsPath(std::string_view path) { return IsFull(path); }

bool IsFullWindowsPath(std::u16string_view path) { return IsFull(path); }

std::u16string WithoutTrailingBackslash(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return std::u16string(path);
}

std::u16string_view ParentPart(std::u16string_view path) {
  // '/' does not split here. A path ending in '\' comes back whole, so strip that first or
  // climbing never advances. The result views the caller's text.
  const auto last = path.find_last_of(u"\\:");
  return last == path.npos ? std::u16string_view() : path.substr(0, last + 1);
}

// Strictly less, to leave room for the terminating zero: 259 characters fit, 260 do not.
bool FitsMaxPath(std::u16string_view full_path) { return full_path.size() < kMaxPath; }

std::u16string ExtendedLengthForm(std::u16string_view full_path) {
  // A share loses its two leading backslashes: "\\srv\share" becomes "\\?\UNC\srv\share".
  if (full_path.size() >= 2 && full_path[0] == u'\\' && full_path[1] == u'\\')
    return std::u16string(u"\\\\?\\UNC\\") + std::u16string(full_path.substr(2));
  return std::u16string(u"\\\\?\\") + std::u16string(full_path);
}

std::u16string TemporaryName(unsigned attempt) {
  std::u16string digits;
  // The body runs before the test so that attempt 0 still yields "0".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + attempt % 10));
    attempt /= 10;
  } while (attempt != 0);
  return std::u16string(kTemporaryPrefix) + digits + std::u16string(kTemporarySuffix);
}

}  // namespace addon
