// Code page conversions through WideCharToMultiByte and MultiByteToWideChar.
#include "win32/code_page.h"

#include "win32/windows_api.h"

namespace win32 {
namespace {

int Length(std::size_t size) { return static_cast<int>(size); }

}  // namespace

std::optional<std::string> ToCodePage(unsigned code_page, std::wstring_view text) {
  if (text.empty()) return std::string();
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(),
                                       Length(text.size()), nullptr, 0, nullptr, &used_default);
  if (size <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), Length(text.size()),
                      bytes.data(), size, nullptr, &used_default);
  if (used_default) return std::nullopt;
  return bytes;
}

std::optional<std::wstring> FromCodePage(unsigned code_page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                       Length(bytes.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), Length(bytes.size()),
                      text.data(), size);
  return text;
}

std::optional<std::u16string> FromAnsiCodePage(std::string_view bytes) {
  const auto text = FromCodePage(CP_ACP, bytes);
  if (!text) return std::nullopt;
  return std::u16string(text->begin(), text->end());
}

std::optional<std::string> ToAnsiCodePage(std::u16string_view text) {
  return ToCodePage(CP_ACP, std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

bool CanConvert(unsigned code_page) { return IsValidCodePage(code_page) != 0; }

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), Length(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), Length(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

std::string ToUtf8(std::u16string_view text) {
  return ToUtf8(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), Length(a.size()), b.data(), Length(b.size()), TRUE) ==
         CSTR_EQUAL;
}

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {
  if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

}  // namespace win32
