// How a package's names and trailer texts read: bytes of the ANSI code page they were
// packed in (given, or none known), shown on the terminal, decoded to characters, and
// compared as Windows compares file names. The reading half of the packer's NameEncoding,
// which `verify`, `list` and `extract` use on a package they did not write.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace addon {

class NameDecoding {
 public:
  // Throws std::runtime_error when the system cannot convert `code_page`.
  explicit NameDecoding(std::optional<unsigned> code_page = std::nullopt);

  // An encoded name or text as the terminal shows it: with a code page converted to the
  // terminal's encoding (a character it lacks as \u+XXXX); without one, escaped bytes.
  std::string Shown(std::string_view encoded) const;

  // The characters an encoded name or text stands for: ASCII as it is, anything else as
  // the code page decodes it; nullopt for other text without a code page, or for bytes
  // that are no text of the code page.
  std::optional<std::u32string> Decoded(std::string_view encoded) const;

  std::optional<unsigned> code_page() const { return code_page_; }

  // Equal for two encoded names exactly when Windows takes them for one file. Throws
  // std::logic_error for bytes beyond ASCII that the code page does not decode.
  std::u32string CaseKey(std::string_view encoded) const;

 protected:
  // Null without a code page.
  const CodePageConverter* converter() const { return converter_.get(); }

 private:
  std::optional<unsigned> code_page_;
  std::shared_ptr<const CodePageConverter> converter_;
};

}  // namespace addon
