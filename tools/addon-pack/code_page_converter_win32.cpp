// CodePageConverter on Windows: the system's own tables (WideCharToMultiByte with no
// best-fit mapping, MultiByteToWideChar), over UTF-16.
#include <stdexcept>
#include <string>

#include "package/code_page.h"
#include "tools/addon-pack/code_page_converter.h"
#include "win32/code_page.h"

namespace addon::pack {
namespace {

// Converts between one code page and UTF-32 by way of UTF-16, the form the win32 helpers work in.
// Encode passes one character through Utf16 to ToCodePage; Decode passes the text of FromCodePage
// through Utf32. The constructor throws for a code page the system cannot convert, so both run
// only with one that passed that check.
std::wstring Utf16(char32_t c) {
  if (c < 0x10000) return std::wstring(1, static_cast<wchar_t>(c));
  c -= 0x10000;
  // U+1F600 leaves 0xF600 here, whose upper bits give 0xD83D and whose lower ten give 0xDE00.
  return {static_cast<wchar_t>(0xD800 + (c >> 10)), static_cast<wchar_t>(0xDC00 + (c & 0x3FF))};
}

std::u32string Utf32(std::wstring_view text) {
  std::u32string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      result += 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
    } else {
      // A surrogate without its partner lands here too and is kept as it is.
      result += unit;
    }
  }
  return result;
}

}  // namespace

struct CodePageConverter::System {
  unsigned code_page;
};

CodePageConverter::CodePageConverter(unsigned code_page)
    : system_(std::make_unique<System>(System{code_page})) {
  if (!win32::CanConvert(code_page)) {
    throw std::runtime_error("this system cannot convert code page " + std::to_string(code_page));
  }
}

// Defaulted here because unique_ptr needs the complete System to delete it, and the header only
// declares it.
CodePageConverter::~CodePageConverter() = default;

std::optional<std::string> CodePageConverter::Encode(char32_t c) const {
  return win32::ToCodePage(system_->code_page, Utf16(c));
}

std::optional<std::u32string> CodePageConverter::Decode(std::string_view bytes) const {
  const auto text = win32::FromCodePage(system_->code_page, bytes);
  if (!text) return std::nullopt;
  return Utf32(*text);
}

std::string ForTerminal(std::u32string_view text) { return EncodeUtf8(text); }

}  // namespace addon::pack
