// JSON strings for `list --json`. A package's texts are bytes of an ANSI code page, not
// Unicode, so each text is written as the characters it stands for and, when it is not
// ASCII, also as its exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace addon::pack {

// A JSON string literal of `text`, quotes included, in ASCII alone: '"', '\' and control
// characters escaped, every character above U+007E as \uXXXX (a surrogate pair above
// U+FFFF), so the output is valid JSON whatever the terminal's encoding.
std::string JsonString(std::u32string_view text);

// `bytes` as lower-case hex digits, two per byte.
std::string HexBytes(std::string_view bytes);

}  // namespace addon::pack
