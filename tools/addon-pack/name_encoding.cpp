// NameEncoding: UTF-8 names and texts to the code page, character by character, so an
// error can name the character.
#include "tools/addon-pack/name_encoding.h"

#include <algorithm>
#include <stdexcept>

#include "package/code_page.h"
#include "text/message_text.h"
#include "package/names.h"
#include "text/text.h"
#include "tools/addon-pack/commands.h"

namespace addon::pack {
namespace {

std::string Described(unsigned code_page) {
  const char* language = CodePageLanguage(code_page);
  return std::to_string(code_page) + (language ? std::string(" (") + language + ")" : "");
}

}  // namespace

std::optional<unsigned> ParseCodePage(const std::optional<std::string>& text, const std::string& label) {
  if (!text) return std::nullopt;
  const bool digits = !text->empty() && text->size() <= 5 &&
                      text->find_first_not_of("0123456789") == std::string::npos;
  const unsigned code_page = digits ? static_cast<unsigned>(std::stoul(*text)) : 0;
  if (!IsAnsiCodePage(code_page)) {
    throw UsageError(label + " " + QuotedForMessage(*text) +
                     " is not a Windows ANSI code page (" + AnsiCodePageList() + ")");
  }
  return code_page;
}

std::string NameEncoding::Text(std::string_view utf8, const std::string& label) const {
  return Convert(utf8, label, false);
}

std::string NameEncoding::Path(std::string_view utf8, const std::string& label) const {
  return Convert(utf8, label, true);
}

std::string NameEncoding::Convert(std::string_view utf8, const std::string& label,
                                  bool path) const {
  if (IsAscii(utf8)) return std::string(utf8);
  const auto text = DecodeUtf8(utf8);
  if (!text) throw std::runtime_error(label + " is not UTF-8 text, so its characters are unknown");
  // Worded only for a message: most names convert without one.
  const auto code_page = [this] { return "code page " + std::to_string(*this->code_page()); };
  std::string encoded;
  for (const char32_t c : *text) {
    if (c < 0x80) {
      encoded += static_cast<char>(c);
      continue;
    }
    if (!converter()) {
      throw CharacterRefused(label + " holds " + CharForMessage(c) + ", which is not ASCII");
    }
    if (c <= 0x9F) throw std::runtime_error(label + " holds a control character " + CharForMessage(c));
    // A character that does not come back from its bytes was written as a look-alike (iconv's
    // one-way mappings, as '¥' to the byte of '\\' in 932): as unfit as none.
    auto bytes = converter()->Encode(c);
    if (bytes && converter()->Decode(*bytes) != std::u32string(1, c)) bytes.reset();
    if (!bytes) {
      throw CharacterRefused(label + ": " + CharForMessage(c) + " cannot be written in " + code_page());
    }
    if (const auto problem = path ? EncodedCharProblem(*bytes) : std::nullopt) {
      throw CharacterRefused(label + ": " + CharForMessage(c) + " in " + code_page() + " " + *problem);
    }
    encoded += *bytes;
  }
  return encoded;
}

const char* CodePageLanguage(unsigned code_page) {
  const AnsiCodePage* row = FindAnsiCodePage(code_page);
  return row != nullptr ? row->language : nullptr;
}

bool CanWriteAll(unsigned code_page, const std::vector<std::string>& texts,
                 const std::vector<std::string>& paths) {
  try {
    const NameEncoding encoding(code_page);
    for (const std::string& text : texts) encoding.Text(text, "");
    for (const std::string& path : paths) encoding.Path(path, "");
    return true;
  } catch (const std::exception&) {
    return false;  // a character it lacks, or a code page the system cannot convert
  }
}

void CodePageHint::Note(std::string_view utf8, bool path) {
  if (!IsAscii(utf8)) (path ? paths_ : texts_).emplace_back(utf8);
}

namespace {

// One character beyond ASCII of the noted names and texts, and the code pages that can write
// it where it stands (in a name, a double-byte code page must not split it at '\\').
struct NotedCharacter {
  char32_t character;
  bool in_path;
  std::vector<unsigned> held_by;
};

std::vector<NotedCharacter> NotedCharacters(const std::vector<std::string>& texts,
                                            const std::vector<std::string>& paths) {
  std::vector<NotedCharacter> noted;
  const auto note = [&noted](const std::string& utf8, bool path) {
    for (const char32_t c : DecodeUtf8(utf8).value_or(U"")) {
      if (c < 0x80) continue;
      const auto same = std::find_if(noted.begin(), noted.end(), [c](const NotedCharacter& n) { return n.character == c; });
      if (same == noted.end()) {
        noted.push_back({c, path, {}});
      } else {
        same->in_path = same->in_path || path;
      }
    }
  };
  for (const std::string& text : texts) note(text, false);
  for (const std::string& path : paths) note(path, true);
  for (const unsigned code_page : kPreferredCodePages) {
    std::optional<NameEncoding> encoding;
    try {
      encoding.emplace(code_page);
    } catch (const std::exception&) {
      continue;  // a code page the system cannot convert holds nothing
    }
    for (NotedCharacter& n : noted) {
      const std::string utf8 = EncodeUtf8(std::u32string(1, n.character));
      try {
        n.in_path ? encoding->Path(utf8, "") : encoding->Text(utf8, "");
        n.held_by.push_back(code_page);
      } catch (const std::exception&) {
      }
    }
  }
  return noted;
}

// Double-byte code pages also hold many European letters, but an add-on of European names
// is not meant for East Asian systems: they count only when a character is in no
// single-byte code page.
std::vector<unsigned> CandidateCodePages(const std::vector<NotedCharacter>& noted) {
  const bool needs_double_byte = std::any_of(noted.begin(), noted.end(), [](const NotedCharacter& n) {
    return !n.held_by.empty() && std::all_of(n.held_by.begin(), n.held_by.end(), IsDoubleByteCodePage);
  });
  std::vector<unsigned> candidates;
  for (const unsigned code_page : kPreferredCodePages) {
    if (needs_double_byte || !IsDoubleByteCodePage(code_page)) candidates.push_back(code_page);
  }
  return candidates;
}

std::string CharQuoted(char32_t c) { return "'" + EncodeUtf8(std::u32string(1, c)) + "'"; }

// The most characters named for one set of code pages; the rest are counted.
constexpr std::size_t kCharactersNamed = 4;

// Which characters are in which of the candidate code pages: "'é' and 'ü' are in 1252
// (Western European), 1250, 1254; 'П' in 1251 (Cyrillic)".
std::string WhichHoldWhich(const std::vector<NotedCharacter>& noted, const std::vector<unsigned>& candidates) {
  std::vector<std::pair<std::vector<unsigned>, std::vector<char32_t>>> groups;
  for (const NotedCharacter& n : noted) {
    std::vector<unsigned> held;
    for (const unsigned code_page : n.held_by) {
      if (std::find(candidates.begin(), candidates.end(), code_page) != candidates.end()) held.push_back(code_page);
    }
    const auto group = std::find_if(groups.begin(), groups.end(), [&held](const auto& g) { return g.first == held; });
    if (group == groups.end()) {
      groups.push_back({held, {n.character}});
    } else {
      group->second.push_back(n.character);
    }
  }
  std::string text;
  for (const auto& [held, characters] : groups) {
    std::string named;
    const std::size_t shown = std::min(characters.size(), kCharactersNamed);
    for (std::size_t i = 0; i < shown; ++i) {
      named += (i == 0 ? "" : i + 1 == shown && characters.size() == shown ? " and " : ", ") + CharQuoted(characters[i]);
    }
    if (characters.size() > shown) named += " and " + std::to_string(characters.size() - shown) + " more";
    std::string pages;
    for (std::size_t i = 0; i < held.size(); ++i) pages += (i == 0 ? Described(held[i]) : ", " + std::to_string(held[i]));
    text += (text.empty() ? "" : "; ") + named + (characters.size() == 1 ? " is" : " are") + " in " +
            (held.empty() ? "none" : pages);
  }
  return text;
}

}  // namespace

std::optional<std::string> CodePageHint::Text(std::optional<unsigned> given) const {
  if (!refused_) return std::nullopt;
  const std::vector<NotedCharacter> noted = NotedCharacters(texts_, paths_);
  std::vector<unsigned> fitting;
  const std::vector<unsigned> candidates = CandidateCodePages(noted);
  for (const unsigned code_page : candidates) {
    if (CanWriteAll(code_page, texts_, paths_)) fitting.push_back(code_page);
  }
  const std::string what = given ? "code page " + std::to_string(*given) + " cannot write every name and text"
                                 : "names and texts beyond ASCII need --codepage N";
  if (fitting.empty()) {
    return what + ", and no single code page holds all of them: " + WhichHoldWhich(noted, candidates) +
           ". Give them characters of one code page, or ASCII only";
  }
  std::string others;
  for (std::size_t i = 1; i < fitting.size(); ++i) others += (i == 1 ? "" : ", ") + std::to_string(fitting[i]);
  return what + ": code page " + Described(fitting[0]) + " can write all of them" +
         (others.empty() ? "" : " (so can " + others + ")") + ", so give --codepage " +
         std::to_string(fitting[0]) + "; the add-on's names install correctly only on systems using it";
}

}  // namespace addon::pack
