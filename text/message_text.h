// How the programs write bytes of a package (names, texts) into their messages: as they
// are where that is safe, with escapes where a byte would garble a line or a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace addon {

// Appends `value`'s last `digits` hexadecimal digits, upper case, zeros in front.
void AppendHex(std::string& text, std::uint32_t value, int digits);

// `text` for a terminal whose encoding is unknown: control bytes and bytes over 127 as
// \xNN, everything else, '\' included, as it is.
std::string EscapedForTerminal(std::string_view text);

// `text` in double quotes for a one-line message: CR, LF, TAB and other control bytes are
// written as \r, \n, \t and \xNN; everything else, '\' included, as it is.
std::string QuotedForMessage(std::string_view text);

}  // namespace addon
