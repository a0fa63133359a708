// What `addon-pack try` reads back from one run of an installer under Wine, and the report
// it prints: the message box the installer showed (from Wine's relay trace), its exit code,
// the files below the add-on root and what the stand-in host library was told.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace addon::pack {

// The text and caption of a message box, as the bytes the installer passed.
struct BoxShown {
  std::string text;
  std::string caption;
  bool operator==(const BoxShown&) const = default;
};

// What a relay trace of user32.MessageBoxA and OutputDebugStringA (+relay,+debugstr) shows.
struct TraceFindings {
  std::vector<BoxShown> boxes;
  std::vector<std::string> debug_texts;  // OutputDebugStringA texts; Wine cuts long ones short
};

// A text of Wine's trace with its C escapes undone: \n \r \t, \xNN, and a backslash before
// anything else (\\, \") standing for that character.
std::string UnescapedTraceText(std::string_view text);

// One argument of a relay "Call" line as Wine shows it: a hexadecimal word (a number, or the
// address of a text), then for a text its characters in quotes ("..." or L"...").
struct RelayArgument {
  std::uint32_t word = 0;          // 0 when the argument starts with no hexadecimal word
  std::optional<std::string> text;  // with Wine's escapes undone
  bool operator==(const RelayArgument&) const = default;
};

// The arguments of a relay "Call" line, the part between the call's parentheses, split at
// the commas outside quoted texts; none for an empty list.
std::vector<RelayArgument> RelayArguments(std::string_view args);

// Reads the MessageBoxA calls and debug texts of a Wine trace (lines of any process, with or
// without +pid); other lines are skipped. Wine's C escapes (\\, \", \n, \xNN ...) are undone.
TraceFindings ReadWineTrace(std::string_view trace);

// One file or folder below a root: its path with '\' between levels (a folder's ends in
// '\'), and a file's size in bytes.
struct TreeItem {
  std::string path;
  std::uint64_t size = 0;
  bool operator==(const TreeItem&) const = default;
};

// Everything below `root`, sorted by path; nothing for a root that does not exist.
std::vector<TreeItem> ListTree(const std::filesystem::path& root);

// One run of an installer, as `try` saw it.
struct TryRun {
  TraceFindings trace;
  int exit_code = -1;
  std::vector<TreeItem> installed;     // below the add-on root
  std::vector<std::string> host_calls;  // the stand-in library's record, a call a line
};

// The text the installer shows when every file is in place.
inline constexpr std::string_view kInstalledText = "Addons install successful!";

// The run installed the add-on: its one message box says so.
bool Installed(const TryRun& run);

// The report, a section each: the message box(es), the exit code, the installed tree with
// sizes, the host library's calls, and the installer's debug texts when it wrote any.
std::string DescribeTryRun(const TryRun& run);

}  // namespace addon::pack
