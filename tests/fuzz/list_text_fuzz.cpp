// Fuzz target: SplitListText and SplitListLine on any list text. The lines are the text
// up to its first NUL cut at line ends (CR LF, CR, LF), with nothing lost, nothing added
// and nothing trimmed; the same lines joined with any one kind of line end split back into
// themselves; and BuildListText's lines split back into the entries that made them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/entry_list.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

using Lines = std::vector<std::string_view>;

bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

// Length of the line end at `at` (2 for CR LF, 1 for a CR or LF alone, 0 for none).
std::size_t LineEndAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || !IsLineEndChar(text[at])) return 0;
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

std::string ShownLines(const Lines& lines) {
  std::string shown;
  for (std::string_view line : lines) shown += fuzz::Shown(line) + " ";
  return shown;
}

// Walks the text before its first NUL: each line starts where the one before and its line
// end stopped, holds no CR or LF, and is followed by exactly one line end, except that the
// last line may run to the end. Nothing is left over.
void CheckLinesTileText(std::string_view text, const Lines& lines) {
  const std::string_view kept = text.substr(0, text.find('\0'));
  std::size_t pos = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto label = [&] { return "line " + std::to_string(i + 1) + " " + fuzz::Shown(line); };
    FUZZ_CHECK(line.data() == kept.data() + pos, label() + " does not start where the last one ended");
    FUZZ_CHECK(pos < kept.size(), label() + " starts at the end of the text");
    FUZZ_CHECK(line.size() <= kept.size() - pos, label() + " runs past the first NUL");
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
               label() + " holds a CR, LF or NUL");
    pos += line.size();
    const std::size_t end = LineEndAt(kept, pos);
    FUZZ_CHECK(end > 0 || pos == kept.size(), label() + " is not followed by a line end");
    pos += end;
  }
  FUZZ_CHECK(pos == kept.size(), "text left over after the lines: " + ShownLines(lines));
}

void CheckJoinedSplitsBack(const Lines& lines, std::string_view line_end, bool after_last) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    joined += lines[i];
    if (i + 1 < lines.size() || after_last) joined += line_end;
  }
  // A last empty line with no line end after it cannot be written down: it vanishes.
  Lines expected = lines;
  if (!after_last && !expected.empty() && expected.back().empty()) expected.pop_back();
  const Lines again = SplitListText(joined);
  FUZZ_CHECK(again == expected, "joined with " + fuzz::Shown(line_end) + ": " + ShownLines(again) +
                                    "instead of " + ShownLines(expected));
}

void CheckLineSplit(std::string_view line) {
  const ListLine parts = SplitListLine(line);
  const std::size_t bar = line.find('|');
  if (bar == std::string_view::npos) {
    FUZZ_CHECK(parts.EntryName.empty() && parts.SizeText.empty(),
               "a line without '|' has parts: " + fuzz::Shown(line));
    return;
  }
  FUZZ_CHECK(parts.EntryName.find('|') == std::string_view::npos,
             "EntryName holds a '|': " + fuzz::Shown(line));
  FUZZ_CHECK(std::string(parts.EntryName) + "|" + std::string(parts.SizeText) == line,
             "EntryName '|' SizeText is not the line: " + fuzz::Shown(line));
  FUZZ_CHECK(parts.EntryName.data() == line.data(), "EntryName does not point into the line");
}

// A size for each line that reaches every int32, negatives included, from the line's bytes.
std::int32_t SizeFor(std::string_view line) {
  std::uint32_t hash = 2166136261u;
  for (char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<std::int32_t>(hash);
}

void CheckBuiltListSplitsBack(const Lines& lines) {
  std::vector<ListEntry> entries;
  for (std::string_view line : lines) {
    // An EntryName taken from a line holds no '|', CR, LF or NUL, as a writer's must.
    entries.push_back({std::string(SplitListLine(line).EntryName), SizeFor(line)});
  }
  const std::string text = BuildListText(entries);
  const Lines built = SplitListText(text);
  FUZZ_CHECK(built.size() == entries.size(), "built list has " + std::to_string(built.size()) +
                                                 " lines for " + std::to_string(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ListLine parts = SplitListLine(built[i]);
    const auto label = [&] { return "built line " + fuzz::Shown(built[i]); };
    FUZZ_CHECK(parts.EntryName == entries[i].EntryName, label() + ": other EntryName");
    const auto size = ParseSizeText(parts.SizeText);
    FUZZ_CHECK(size && *size == entries[i].EntrySize,
               label() + ": size does not read back as " + std::to_string(entries[i].EntrySize));
  }
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace addon;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Lines lines = SplitListText(text);
  CheckLinesTileText(text, lines);
  for (std::string_view end : {"\r\n", "\r", "\n"}) {
    CheckJoinedSplitsBack(lines, end, true);
    CheckJoinedSplitsBack(lines, end, false);
  }
  for (std::string_view line : lines) CheckLineSplit(line);
  CheckBuiltListSplitsBack(lines);
  return 0;
}
