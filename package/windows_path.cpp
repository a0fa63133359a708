// Windows' path rules as pure text.
#include "package/windows_path.h"

namespace addon {
namespace {

// Classifies and rewrites Windows paths by their characters alone, without touching the disk.
// IsFullPath measures path levels with LevelLength, and TemporaryName and IsTemporaryName share
// one prefix and suffix, so a name built by the first is recognized by the second.
constexpr std::u16string_view kTemporaryPrefix = u"~addon-install.";
constexpr std::u16string_view kTemporarySuffix = u".part";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of a path's first level (up to the next separator or the end).
std::size_t LevelLength(std::u16string_view path) {
  std::size_t n = 0;
  while (n < path.size() && !IsSeparator(path[n])) ++n;
  return n;
}

}  // namespace

// Keeps the separator: "C:\a\b" gives "C:\a\" and "C:b" gives "C:". The result views the caller's
// text, which must outlive it.
std::u16string_view ParentPart(std::u16string_view path) {
  const auto last = path.find_last_of(u"\\:");
  return last == path.npos ? std::u16string_view() : path.substr(0, last + 1);
}

bool IsFullPath(std::u16string_view path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == u':' && IsSeparator(path[2])) return true;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const std::u16string_view rest = path.substr(2);
  const std::size_t server = LevelLength(rest);
  // The server name needs a separator after it, which also keeps server + 1 below within rest.
  if (server == 0 || server == rest.size()) return false;
  // "\\?\" and "\\.\" name the device namespaces, not a server.
  if (server == 1 && (rest[0] == u'?' || rest[0] == u'.')) return false;
  return LevelLength(rest.substr(server + 1)) > 0;
}

bool FitsMaxPath(std::u16string_view full_path) { return full_path.size() < kMaxPath; }

std::u16string ExtendedLengthForm(std::u16string_view full_path) {
  // The two leading backslashes give way to the prefix: \\srv\share becomes \\?\UNC\srv\share.
  if (full_path.size() >= 2 && full_path[0] == u'\\' && full_path[1] == u'\\')
    return std::u16string(u"\\\\?\\UNC\\") + std::u16string(full_path.substr(2));
  return std::u16string(u"\\\\?\\") + std::u16string(full_path);
}

std::u16string TemporaryName(unsigned attempt) {
  std::u16string digits;
  // Runs at least once, so attempt 0 gives "0"; 42 puts in 2, then 4 before it.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + attempt % 10));
    attempt /= 10;
  } while (attempt != 0);
  return std::u16string(kTemporaryPrefix) + digits + std::u16string(kTemporarySuffix);
}

bool IsTemporaryName(std::u16string_view name) {
  // Leaves room for at least one digit: in "~addon-install.part" (19 characters, under 15 + 5)
  // prefix and suffix share a dot, and the subtraction below would wrap.
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix) ||
      !name.ends_with(kTemporarySuffix))
    return false;
  const std::u16string_view digits =
      name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  for (char16_t c : digits)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace addon
