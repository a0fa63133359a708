// The packer's step from the author's names and texts (Unicode, as UTF-8) to a package's
// bytes in the ANSI code page given with --codepage, under the rule of package/code_page.h.
// Without a code page only ASCII passes: no build guesses one.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <stdexcept>
#include <utility>

#include "package/code_page.h"
#include "package/name_decoding.h"
#include "text/text.h"

namespace addon::pack {

// A name or text refused for one of its characters: one beyond ASCII without a code page,
// one the code page lacks, or one whose bytes a name cannot carry. The message names the
// text and the character; what to do about it is CodePageHint's, once per run.
class CharacterRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of a --codepage option; UsageError when it is no Windows ANSI code page, naming
// the value by `label` (a project file's line names its key so).
std::optional<unsigned> ParseCodePage(const std::optional<std::string>& text,
                                      const std::string& label = "--codepage");

// The writing half; the reading half (Shown, Decoded, CaseKey) is NameDecoding's.
class NameEncoding : public NameDecoding {
 public:
  // Throws std::runtime_error when the system cannot convert `code_page`.
  explicit NameEncoding(std::optional<unsigned> code_page = std::nullopt) : NameDecoding(code_page) {}

  // A trailer text (UTF-8) in the code page. `label` names it in messages, as
  // `--name "Café"` or a quoted file path. Throws CharacterRefused naming `label` and the
  // character for a non-ASCII character without a code page or one the code page lacks;
  // std::runtime_error when the text is not UTF-8 or holds a C1 control character.
  std::string Text(std::string_view utf8, const std::string& label) const;
  // A name or folder: Text(), and also no character whose double-byte encoding holds the
  // byte of '\', '/' or '|' (CharacterRefused).
  std::string Path(std::string_view utf8, const std::string& label) const;

 private:
  std::string Convert(std::string_view utf8, const std::string& label, bool path) const;
};

// The names and texts beyond ASCII of one run of create, gathered for one hint about
// --codepage when any of them was refused for its characters, rather than advice on
// every refused line.
class CodePageHint {
 public:
  // Every name and text (UTF-8) goes through here; `path`: a name or folder.
  void Note(std::string_view utf8, bool path);
  // One of them was refused with CharacterRefused.
  void NoteRefusal() { refused_ = true; }

  // Nothing when nothing was refused. Else the code page to give: the first of
  // kPreferredCodePages that can write every name and text noted (the others that can
  // too named after it), counting the double-byte ones only when a character is in no
  // single-byte one; or that none can, and which of those code pages hold which
  // characters. `given`: the --codepage of the run, if any.
  std::optional<std::string> Text(std::optional<unsigned> given) const;

 private:
  std::vector<std::string> texts_, paths_;  // beyond ASCII; paths: names and folders
  bool refused_ = false;
};

// The ANSI code pages in the order a code page is proposed (package/code_page.h's table).
inline constexpr auto kPreferredCodePages = kAnsiCodePageNumbers;

// The languages an ANSI code page is for ("Western European" for 1252), from the same
// table; nullptr for another number.
const char* CodePageLanguage(unsigned code_page);

// Whether `code_page` can write every text and every path (name or folder) as create
// would take them; false too when the system cannot convert the code page.
bool CanWriteAll(unsigned code_page, const std::vector<std::string>& texts,
                 const std::vector<std::string>& paths);

}  // namespace addon::pack
