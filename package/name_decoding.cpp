// NameDecoding: a package's bytes as the code page reads them.
#include "package/name_decoding.h"

#include <stdexcept>

#include "package/code_page.h"
#include "text/message_text.h"

namespace addon {
namespace {

std::u32string Widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

NameDecoding::NameDecoding(std::optional<unsigned> code_page) : code_page_(code_page) {
  // The converter is const and shared, so copies of a NameDecoding use the same one.
  if (code_page_) converter_ = std::make_shared<const CodePageConverter>(*code_page_);
}

std::string NameDecoding::Shown(std::string_view encoded) const {
  if (!converter_) return EscapedForTerminal(encoded);
  const auto text = converter_->Decode(encoded);
  // Undecodable bytes are still shown, in escaped form, whereas CaseKey throws for them.
  if (!text) return EscapedForTerminal(encoded);
  return ForTerminal(*text);
}

std::optional<std::u32string> NameDecoding::Decoded(std::string_view encoded) const {
  // ASCII is settled before the converter is looked at, so it decodes even without a code page.
  if (IsAscii(encoded)) return Widened(encoded);
  if (!converter_) return std::nullopt;
  return converter_->Decode(encoded);
}

std::u32string NameDecoding::CaseKey(std::string_view encoded) const {
  if (IsAscii(encoded) || !converter_) return addon::CaseKey(Widened(encoded));
  const auto text = converter_->Decode(encoded);
  if (!text) throw std::logic_error("an encoded name does not decode: " + QuotedForMessage(encoded));
  // The qualifier is needed because the member CaseKey hides the namespace function, which takes
  // characters instead of encoded bytes.
  return addon::CaseKey(*text);
}

}  // namespace addon
