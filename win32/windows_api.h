// The one place <windows.h> comes in: for the win32 layer's own .cpp files, and for the
// Windows tests that set up and check through the system what the layer does.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// UTF-16 paths and texts travel as std::u16string; the wide calls read the same units as
// wchar_t, which is 16 bits wide on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* WideChars(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string_view AsUtf16(const wchar_t* text, std::size_t size) {
  return {reinterpret_cast<const char16_t*>(text), size};
}

}  // namespace win32
