// The packer's step from the author's names and texts (Unicode, as UTF-8) to a package's
// bytes in the ANSI code page given with --codepage, under the rule of package/code_page.h.
// Without a code page only ASCII passes: no build guesses one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "package/text.h"

namespace addon::pack {

// The value of a --codepage option; UsageError when it is no Windows ANSI code page.
std::optional<unsigned> ParseCodePage(const std::optional<std::string>& text);

class NameEncoding {
 public:
  // Throws std::runtime_error when the system cannot convert `code_page`.
  explicit NameEncoding(std::optional<unsigned> code_page = std::nullopt);

  // A trailer text (UTF-8) in the code page. `label` names it in messages, as
  // `--name "Café"` or a quoted file path. Throws std::runtime_error naming `label` and the
  // character when the text is not UTF-8, holds a non-ASCII character without a code page,
  // a C1 control character, or a character the code page lacks.
  std::string Text(std::string_view utf8, const std::string& label) const;
  // A name or folder: Text(), and also no character whose double-byte encoding holds the
  // byte of '\', '/' or '|'.
  std::string Path(std::string_view utf8, const std::string& label) const;

  // An encoded name or text as the terminal shows it: with a code page converted to the
  // terminal's encoding (a character it lacks as \u+XXXX); without one, escaped bytes.
  std::string Shown(std::string_view encoded) const;

  // The characters an encoded name or text stands for: ASCII as it is, anything else as
  // the code page decodes it; nullopt for other text without a code page, or for bytes
  // that are no text of the code page.
  std::optional<std::u32string> Decoded(std::string_view encoded) const;

  std::optional<unsigned> code_page() const { return code_page_; }

  // Equal for two encoded names exactly when Windows takes them for one file.
  std::u32string CaseKey(std::string_view encoded) const;

 private:
  std::string Convert(std::string_view utf8, const std::string& label, bool path) const;

  std::optional<unsigned> code_page_;
  std::shared_ptr<const CodePageConverter> converter_;
};

}  // namespace addon::pack
