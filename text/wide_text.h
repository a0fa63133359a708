// UTF-16 text between the two types that hold it: char16_t, as this project keeps texts and
// paths (std::u16string), and wchar_t, as the wide system calls and the C++ library on
// Windows hand them over (wmain's arguments, a path's native form). wchar_t is 16 bits wide
// on Windows, so the same units are read as the other type. Without <windows.h>: for the
// text library's converter, the win32 layer and the packer's Windows files alike.
#pragma once

#include <string>
#include <string_view>

namespace addon {

namespace detail {
template <typename To, typename From>
std::basic_string_view<To> SameUnits(std::basic_string_view<From> text) {
  static_assert(sizeof(To) == sizeof(From), "wchar_t is 16 bits wide on Windows");
  return {reinterpret_cast<const To*>(text.data()), text.size()};
}
}  // namespace detail

inline std::u16string_view Utf16(std::wstring_view text) { return detail::SameUnits<char16_t>(text); }
inline std::wstring_view Wide(std::u16string_view text) { return detail::SameUnits<wchar_t>(text); }
// The zero-terminated form the wide calls take a path in: the string's own terminator.
inline const wchar_t* WideChars(const std::u16string& text) { return Wide(text).data(); }

}  // namespace addon
