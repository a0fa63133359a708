// try's reading of Wine's trace and of the folders a run left, and its report.
#include "tools/addon-pack/try_report.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include "text/message_text.h"
#include "tools/addon-pack/amounts.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The arguments of a relay "Call" line, split at the commas outside quoted texts; of each,
// its quoted text (unescaped), or "" for a plain word such as a null address.
std::vector<std::string> QuotedTexts(std::string_view args) {
  std::vector<std::string> texts(1);
  bool quoted = false;
  std::string raw;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const char c = args[i];
    if (quoted && c == '\\' && i + 1 < args.size()) {
      raw += c;
      raw += args[++i];
    } else if (c == '"') {
      quoted = !quoted;
      if (!quoted) texts.back() = UnescapedTraceText(raw);
      raw.clear();
    } else if (quoted) {
      raw += c;
    } else if (c == ',') {
      texts.emplace_back();
    }
  }
  return texts;
}

constexpr std::string_view kBoxCall = "Call user32.MessageBoxA(";
constexpr std::string_view kDebugText = ":debugstr:OutputDebugStringA \"";

void ReadLine(std::string_view line, TraceFindings& findings) {
  if (const auto call = line.find(kBoxCall); call != std::string_view::npos) {
    const auto end = line.rfind(") ret=");
    if (end == std::string_view::npos || end < call) return;
    const auto start = call + kBoxCall.size();
    const auto texts = QuotedTexts(line.substr(start, end - start));
    if (texts.size() < 3) return;
    findings.boxes.push_back({texts[1], texts[2]});
  } else if (const auto debug = line.find(kDebugText); debug != std::string_view::npos) {
    std::string_view text = line.substr(debug + kDebugText.size());
    if (text.ends_with("\"...")) text.remove_suffix(3);  // cut short by Wine
    if (!text.ends_with('"')) return;
    text.remove_suffix(1);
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
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

TraceFindings ReadWineTrace(std::string_view trace) {
  TraceFindings findings;
  while (!trace.empty()) {
    const auto end = trace.find('\n');
    std::string_view line = trace.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ReadLine(line, findings);
    trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
  }
  return findings;
}

std::vector<TreeItem> ListTree(const fs::path& root) {
  std::vector<TreeItem> items;
  std::error_code error;
  if (!fs::is_directory(root, error)) return items;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) items.push_back({PathBelow(root, entry.path()) + "\\", 0});
    else items.push_back({PathBelow(root, entry.path()), entry.file_size()});
  }
  std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  return items;
}

bool Installed(const TryRun& run) {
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
