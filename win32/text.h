// The system's locale-aware text helpers (8-bit ANSI code page).
#pragma once

#include <cstdint>
#include <string>

namespace win32 {

char UpperCaseChar(char c);   // CharUpperBuffA on that one byte (locale-aware 8-bit upper-casing)
std::uint32_t ThreadLocale();  // GetThreadLocale()
// GetLocaleInfoA(locale, lctype, buf, 255) into a 255-char buffer; result ignored; returns the buffer up to its zero
std::string LocaleInfo(std::uint32_t locale, std::uint32_t lctype);
inline constexpr std::uint32_t kLocaleAbbrevCountryName = 7, kLocaleEnglishCountryName = 0x1002;

}  // namespace win32
