// try's reading of Wine's trace and of the folders a run left, and its report.
#include "tools/addon-pack/try_report.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

#include "text/message_text.h"
#include "tools/addon-pack/amounts.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// Gives -1 for any character that is no hex digit, so a caller has to test the sign before using
// the value; 'C' gives 12.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The arguments of a relay line as written, split at the commas outside quoted texts.
std::vector<std::string_view> ShownArguments(std::string_view args) {
  std::vector<std::string_view> shown;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Skips the escaped character, so a \" inside a text does not end it and a comma after it
    // still belongs to the text.
    if (quoted && args[i] == '\\') {
      ++i;
    } else if (args[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && args[i] == ',') {
      shown.push_back(args.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last argument has no comma behind it. An empty list would come out here as one empty
  // argument, which is why RelayArguments returns early for it.
  shown.push_back(args.substr(start));
  return shown;
}

// The characters of a quoted text up to its closing quote, `after_quote` starting behind
// the opening one; escapes are kept.
std::string_view QuotedPart(std::string_view after_quote) {
  std::size_t i = 0;
  while (i < after_quote.size() && after_quote[i] != '"') i += after_quote[i] == '\\' ? 2 : 1;
  // Stepping over a lone backslash at the end can leave i one past the size; substr cuts the count
  // to what is there. Without a closing quote, the whole rest is returned.
  return after_quote.substr(0, i);
}

RelayArgument ReadArgument(std::string_view shown) {
  RelayArgument argument;
  while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
  // Stops at the first character that is no hex digit and leaves word at 0 when there is none or
  // the number exceeds 32 bits: 00403000 "Hi" gives 0x403000.
  std::from_chars(shown.data(), shown.data() + shown.size(), argument.word, 16);
  if (const auto quote = shown.find('"'); quote != std::string_view::npos)
    argument.text = UnescapedTraceText(QuotedPart(shown.substr(quote + 1)));
  return argument;
}

constexpr std::string_view kBoxCall = "Call user32.MessageBoxA(";
// Ends with the opening quote, so what follows a match starts at the text's first character.
constexpr std::string_view kDebugText = ":debugstr:OutputDebugStringA \"";

void ReadLine(std::string_view line, TraceFindings& findings) {
  if (const auto call = line.find(kBoxCall); call != std::string_view::npos) {
    // Searches from the back, so a message text that itself contains these characters does not cut
    // the list short.
    const auto end = line.rfind(") ret=");
    if (end == std::string_view::npos || end < call) return;
    const auto start = call + kBoxCall.size();
    const auto args = RelayArguments(line.substr(start, end - start));
    if (args.size() < 3) return;
    // MessageBoxA takes the owner window, text, caption and type in that order. An argument shown
    // without a quoted text is recorded as an empty string.
    findings.boxes.push_back({args[1].text.value_or(""), args[2].text.value_or("")});
  } else if (const auto debug = line.find(kDebugText); debug != std::string_view::npos) {
    std::string_view text = line.substr(debug + kDebugText.size());
    // Drops only the three dots, so the closing quote is still there for the next test.
    if (text.ends_with("\"...")) text.remove_suffix(3);  // cut short by Wine
    if (!text.ends_with('"')) return;
    text.remove_suffix(1);
    // Unescaping comes first: the trace writes line ends as \n and \r escapes, which only then are
    // real characters to trim.
    std::string unescaped = UnescapedTraceText(text);
    while (!unescaped.empty() && (unescaped.back() == '\n' || unescaped.back() == '\r')) unescaped.pop_back();
    findings.debug_texts.push_back(std::move(unescaped));
  }
}

std::string PathBelow(const fs::path& root, const fs::path& item) {
  std::string path = item.lexically_relative(root).generic_string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

std::string UnescapedTraceText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end escapes nothing and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      // \x41 gives 4 * 16 + 1 = 65, an 'A'. Without two hex digits behind it, \x falls through to
      // the last branch and gives a plain x.
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<RelayArgument> RelayArguments(std::string_view args) {
  std::vector<RelayArgument> arguments;
  if (args.empty()) return arguments;
  for (std::string_view shown : ShownArguments(args)) arguments.push_back(ReadArgument(shown));
  return arguments;
}

TraceFindings ReadWineTrace(std::string_view trace) {
  TraceFindings findings;
  while (!trace.empty()) {
    const auto end = trace.find('\n');
    std::string_view line = trace.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ReadLine(line, findings);
    // A last line without a newline is consumed whole; npos + 1 would wrap to 0, remove nothing
    // and loop forever.
    trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
  }
  return findings;
}

std::vector<TreeItem> ListTree(const fs::path& root) {
  std::vector<TreeItem> items;
  std::error_code error;
  // With the error code, a missing root gives false instead of throwing; failures during the walk
  // below still throw.
  if (!fs::is_directory(root, error)) return items;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) items.push_back({PathBelow(root, entry.path()) + "\\", 0});
    else items.push_back({PathBelow(root, entry.path()), entry.file_size()});
  }
  // Directory iteration has no fixed order, so sorting keeps the report stable. A folder comes
  // before its contents, since its path is a prefix of theirs.
  std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  return items;
}

bool Installed(const TryRun& run) {
  // No box, a second box or any difference in the text counts as not installed; the exit code
  // plays no part.
  return run.trace.boxes.size() == 1 && run.trace.boxes[0].text == kInstalledText;
}

std::string DescribeTryRun(const TryRun& run) {
  std::ostringstream out;
  if (run.trace.boxes.empty()) out << "Message box: none\n";
  for (const BoxShown& box : run.trace.boxes) {
    out << "Message box: \"" << EscapedForTerminal(box.text) << "\" (caption \"" << EscapedForTerminal(box.caption)
        << "\")\n";
  }
  out << "Exit code: " << run.exit_code << "\n";
  std::uint64_t files = 0, bytes = 0;
  for (const TreeItem& item : run.installed) {
    // Folders are listed below but not counted: one folder holding two files reports 2 files.
    if (item.path.ends_with('\\')) continue;
    ++files;
    bytes += item.size;
  }
  out << "Installed below Documents\\Varnek\\Orvalin\\addons: " << Counted(files, "file") << ", "
      << SizeAndBytes(bytes) << "\n";
  for (const TreeItem& item : run.installed) {
    out << "  " << EscapedForTerminal(item.path);
    if (!item.path.ends_with('\\')) out << "  " << Grouped(item.size) << (item.size == 1 ? " byte" : " bytes");
    out << "\n";
  }
  out << "The host's LogFile.dll was told:" << (run.host_calls.empty() ? " nothing (it was not loaded)" : "") << "\n";
  for (const std::string& call : run.host_calls) out << "  " << EscapedForTerminal(call) << "\n";
  if (!run.trace.debug_texts.empty()) {
    out << "The installer's debug output:\n";
    for (const std::string& text : run.trace.debug_texts) out << "  " << EscapedForTerminal(text) << "\n";
  }
  return out.str();
}

}  // namespace addon::pack
