// The code pages on Windows: the system's own tables, through MultiByteToWideChar and
// WideCharToMultiByte (the latter with no best-fit mapping), text/system_code_page.h.
#include <stdexcept>
#include <string>

#include "text/text.h"
#include "text/system_code_page.h"

namespace addon {

struct CodePageConverter::System {
  unsigned code_page;
};

CodePageConverter::CodePageConverter(unsigned code_page)
    : system_(std::make_unique<System>(System{code_page})) {
  if (!CanConvert(code_page)) {
    throw std::runtime_error("this system cannot convert code page " + std::to_string(code_page));
  }
}

CodePageConverter::~CodePageConverter() = default;

std::optional<std::string> CodePageConverter::Encode(char32_t c) const {
  return ToCodePage(system_->code_page, EncodeUtf16({&c, 1}));
}

std::optional<std::u32string> CodePageConverter::Decode(std::string_view bytes) const {
  const auto text = FromCodePage(system_->code_page, bytes);
  if (!text) return std::nullopt;
  return DecodeUtf16(*text);
}

std::string ForTerminal(std::u32string_view text) { return EncodeUtf8(text); }

}  // namespace addon
