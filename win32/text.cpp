// The system's locale-aware text helpers.
#include "win32/text.h"

#include "win32/windows_api.h"

namespace win32 {

char UpperCaseChar(char c) {
  CharUpperBuffA(&c, 1);
  return c;
}

std::uint32_t ThreadLocale() { return GetThreadLocale(); }

std::string LocaleInfo(std::uint32_t locale, std::uint32_t lctype) {
  // Zeroed, so a failed query reads as an empty text rather than stack garbage.
  char buffer[255] = {};
  (void)GetLocaleInfoA(locale, lctype, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace win32
