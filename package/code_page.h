// The encoding rule for the texts a package carries. The installer reads names with the
// ANSI Windows calls, so a package's names and trailer texts are bytes in one ANSI code
// page and install correctly only where that is the system's code page. This file holds
// the parts of the rule that are pure code on text: which code pages may be named, the
// bytes a double-byte character may not contain, and the upper-casing by which Windows
// treats two names as one file. The conversions themselves are text/text.h's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace addon {

// One of Windows' ANSI code pages: its number, the languages it is for, and whether a
// character may take two bytes in it.
struct AnsiCodePage {
  unsigned number;
  const char* language;
  bool double_byte;
};

// Every ANSI code page, the one list the rest derive from, in the order the packer proposes
// one: the single-byte ones first, the most widely used first among them, then the
// double-byte ones, which also hold many European letters and would otherwise be offered
// for them.
inline constexpr AnsiCodePage kAnsiCodePageTable[] = {
    {1252, "Western European", false}, {1250, "Central European", false},
    {1251, "Cyrillic", false},         {1253, "Greek", false},
    {1254, "Turkish", false},          {1255, "Hebrew", false},
    {1256, "Arabic", false},           {1257, "Baltic", false},
    {1258, "Vietnamese", false},       {874, "Thai", false},
    {932, "Japanese", true},           {936, "Simplified Chinese", true},
    {949, "Korean", true},             {950, "Traditional Chinese", true},
};

// The numbers of kAnsiCodePageTable, in its order.
inline constexpr auto kAnsiCodePageNumbers = [] {
  std::array<unsigned, std::size(kAnsiCodePageTable)> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = kAnsiCodePageTable[i].number;
  return numbers;
}();

// The table's row for `code_page`, or nullptr when it is no ANSI code page.
const AnsiCodePage* FindAnsiCodePage(unsigned code_page);
bool IsAnsiCodePage(unsigned code_page);
bool IsDoubleByteCodePage(unsigned code_page);
// Their numbers for a message, in order, runs of three or more joined:
// "874, 932, 936, 949, 950, 1250-1258".
std::string AnsiCodePageList();

// True when every byte is below 0x80: such text is the same in every ANSI code page.
bool IsAscii(std::string_view text);

// A character for a message: "'é' (U+00E9)".
std::string CharForMessage(char32_t c);

// Why a character that a code page writes as `bytes` may not stand in a name, or nullopt.
// In the double-byte code pages (932, 936, 949, 950) the second byte of a character may be
// the byte of '\', '/' or '|', where the installer and the entry list split a name.
std::optional<std::string> EncodedCharProblem(std::string_view bytes);

// Upper-cases by Unicode's simple (one to one) mappings of the Basic Multilingual Plane
// (UnicodeData.txt's field 12). Windows' file systems compare names through such a table;
// where theirs lacks a mapping, of a newer Unicode or one it leaves out ('ı' to 'I', 'ς' to
// 'Σ', 'µ' to 'Μ'), this one treats more names as one file, never fewer.
char32_t UpperCase(char32_t c);

// A key equal for two names exactly when Windows takes them for the same file.
std::u32string CaseKey(std::u32string_view name);

}  // namespace addon
