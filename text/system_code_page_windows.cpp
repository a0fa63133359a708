// Code page conversions through WideCharToMultiByte and MultiByteToWideChar.
#include "text/system_code_page.h"

#include "text/wide_text.h"
#include "text/windows_headers.h"

namespace addon {
namespace {

// Converts in two passes: the first call, without a buffer, returns the size, and the second fills
// a string of exactly that size. Lengths are passed explicitly, so no terminator is needed or
// counted. The assertion ties the header's constant to the Windows one, which the header does not
// include.
static_assert(kAnsiCodePage == CP_ACP);

int Length(std::size_t size) { return static_cast<int>(size); }

}  // namespace

std::optional<std::string> ToCodePage(unsigned code_page, std::u16string_view text) {
  // The API reports failure for a zero length, so empty text is answered before it could pass for
  // an unconvertible one.
  if (text.empty()) return std::string();
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, Wide(text).data(),
                                       Length(text.size()), nullptr, 0, nullptr, &used_default);
  // A substituted character still yields a positive size, so the flag is tested too.
  if (size <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, Wide(text).data(), Length(text.size()),
                      bytes.data(), size, nullptr, &used_default);
  if (used_default) return std::nullopt;
  return bytes;
}

std::optional<std::u16string> FromCodePage(unsigned code_page, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                       Length(bytes.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), Length(bytes.size()), text.data(), size);
  return std::u16string(Utf16(text));
}

bool CanConvert(unsigned code_page) { return IsValidCodePage(code_page) != 0; }

}  // namespace addon
