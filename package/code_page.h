// The encoding rule for the texts a package carries. The installer reads names with the
// ANSI Windows calls, so a package's names and trailer texts are bytes in one ANSI code
// page and install correctly only where that is the system's code page. This file holds
// the parts of the rule that are pure code on text: which code pages may be named, the
// bytes a double-byte character may not contain, and the upper-casing by which Windows
// treats two names as one file. The conversions themselves are text/text.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace addon {

// Windows' ANSI code pages: 874, 932, 936, 949, 950 and 1250-1258.
bool IsAnsiCodePage(unsigned code_page);
// The double-byte ones among them: 932, 936, 949 and 950.
bool IsDoubleByteCodePage(unsigned code_page);
// Their list for a message, "874, 932, 936, 949, 950, 1250-1258".
extern const char kAnsiCodePages[];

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
