// Fuzz target: the name rules. IsRefusedPath refuses exactly a leading separator, a ':', a
// ".." level and a level that is COM or LPT with a superscript digit (bytes B9, B2, B3); a
// name EntryNameProblem or FolderProblem accepts is one the installer does not refuse and
// one a list line and a Windows path can carry, with '\' alone between levels; a Folder and
// an EntryName that are both fine join into a fine name; QuotedForMessage always gives one
// printable line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/message_text.h"
#include "package/names.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Calls `visit` with every level of `path` between separators ('\' and '/').
template <typename Visit>
void ForEachLevel(std::string_view path, Visit visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      visit(path.substr(start, i - start));
      start = i + 1;
    }
  }
}

bool HasDotDotLevel(std::string_view path) {
  bool found = false;
  ForEachLevel(path, [&](std::string_view level) { found = found || level == ".."; });
  return found;
}

// "COM" or "LPT" in any case, a superscript digit, then nothing, blanks or an extension.
bool IsSuperscriptPort(std::string_view level) {
  std::string base(level.substr(0, level.find('.')));
  base.erase(base.find_last_not_of(' ') + 1);
  if (base.size() != 4) return false;
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string_view port = std::string_view(base).substr(0, 3);
  return (port == "COM" || port == "LPT") && std::string_view("\xB9\xB2\xB3").find(base[3]) != std::string_view::npos;
}

bool HasSuperscriptPortLevel(std::string_view path) {
  bool found = false;
  ForEachLevel(path, [&](std::string_view level) { found = found || IsSuperscriptPort(level); });
  return found;
}

// The installer's refusal rule, read plainly.
bool Refused(std::string_view path) {
  if (path.empty()) return false;
  return IsSeparator(path.front()) || path.find(':') != std::string_view::npos ||
         HasDotDotLevel(path) || HasSuperscriptPortLevel(path);
}

// What every accepted non-empty name must be: not refused, carried whole by a list line
// ("name|size" CR LF), and a relative Windows path of plain names.
void CheckFitPath(std::string_view path, std::string_view rule) {
  const auto label = [&] { return std::string(rule) + " " + fuzz::Shown(path); };
  FUZZ_CHECK(!IsRefusedPath(path), label() + " is refused by the installer");
  FUZZ_CHECK(!IsSeparator(path.front()), label() + " begins with a separator");
  FUZZ_CHECK(!IsSeparator(path.back()), label() + " ends with a separator");
  FUZZ_CHECK(!HasDotDotLevel(path), label() + " has a '..' level");
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x20, label() + " holds a control byte");
    FUZZ_CHECK(std::string_view(":|<>\"?*/").find(c) == std::string_view::npos,
               label() + " holds " + fuzz::Shown(std::string(1, c)));
  }
  ForEachLevel(path, [&](std::string_view level) {
    FUZZ_CHECK(!level.empty(), label() + " has an empty level");
    FUZZ_CHECK(level.back() != '.' && level.back() != ' ', label() + " has a level ending in '.' or ' '");
  });
}

void CheckName(std::string_view path) {
  const auto label = [&] { return fuzz::Shown(path); };
  FUZZ_CHECK(IsRefusedPath(path) == Refused(path),
             label() + (Refused(path) ? " is not refused" : " is refused"));

  const auto entry_problem = EntryNameProblem(path);
  if (!entry_problem) {
    FUZZ_CHECK(!path.empty(), "an empty EntryName is accepted");
    CheckFitPath(path, "EntryName");
  }
  const auto folder_problem = FolderProblem(path);
  if (!folder_problem && !path.empty()) {
    FUZZ_CHECK(path.size() <= 255, "Folder " + label() + " is longer than 255 bytes");
    CheckFitPath(path, "Folder");
  }
  // One rule for both, but for the empty text and the Folder's 255-byte limit.
  if (!path.empty() && path.size() <= 255) {
    FUZZ_CHECK(entry_problem.has_value() == folder_problem.has_value(),
               label() + ": EntryName and Folder rules disagree");
  }
}

void CheckJoin(std::string_view folder, std::string_view name) {
  if (FolderProblem(folder) || EntryNameProblem(name)) return;
  const std::string joined = folder.empty() ? std::string(name) : std::string(folder) + "\\" + std::string(name);
  const auto problem = EntryNameProblem(joined);
  FUZZ_CHECK(!problem, "Folder " + fuzz::Shown(folder) + " and EntryName " + fuzz::Shown(name) +
                           " join into a name that " + problem.value_or(""));
}

void CheckQuoted(std::string_view text) {
  const std::string quoted = QuotedForMessage(text);
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
             "quoted text is not in double quotes: " + fuzz::Shown(quoted));
  for (char c : quoted) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "quoted text holds a control byte: " + fuzz::Shown(quoted));
  }
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  addon::CheckName(input);
  addon::CheckQuoted(input);
  // The first byte picks where the rest splits into a Folder and an EntryName.
  if (size >= 1) {
    const std::string_view rest = input.substr(1);
    const std::size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    addon::CheckJoin(rest.substr(0, split), rest.substr(split));
  }
  return 0;
}
