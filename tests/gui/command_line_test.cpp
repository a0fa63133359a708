// The command line the packer's window copies: what cmd.exe and then CommandLineToArgvW make
// of it must be exactly the window's arguments. The host build checks a model of the two
// readers; the Windows build checks the same rows against the system's CommandLineToArgvW.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack-gui/command_line.h"

#ifdef _WIN32
#include "win32/windows_api.h"
#include <shellapi.h>

#include "text/text.h"
#endif

namespace addon::gui {
namespace {

// cmd.exe's reading at its prompt: '"' toggles its quoting, and outside quotes a '^' stands
// for the character after it (a quote so written does not toggle); an unescaped & | < >
// would end or redirect the command, and a '%', quoted or not, could name a variable.
std::string AfterCmd(const std::string& text) {
  std::string line;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!quoted && text[i] == '^' && i + 1 < text.size()) {
      line += text[++i];
      continue;
    }
    if ((!quoted && std::string_view("&|<>").find(text[i]) != std::string_view::npos) || text[i] == '%') {
      ADD_FAILURE() << "cmd.exe acts on '" << text[i] << "' in " << text;
    }
    if (text[i] == '"') quoted = !quoted;
    line += text[i];
  }
  return line;
}

// CommandLineToArgvW's rules for the arguments after the program's name: blanks split
// outside quotes; 2n backslashes before a '"' are n and the quote toggles quoting, 2n+1 are
// n and a literal quote; "" inside quotes is a literal quote; other backslashes are themselves.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = line.find_first_of(" \t");  // the program's name, unquoted here
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// Awkward values: blanks, quotes, backslashes before quotes and at the end, cmd.exe's
// special characters, '%' (expanded by cmd.exe even inside quotes), and characters beyond
// ASCII (UTF-8 here, UTF-16 on the clipboard).
const std::vector<std::string> kAwkward = {
    "clip saver", "", "a\"b", "\"", "\"\"", "C:\\My Add-ons\\", "C:\\dir\\\\", "C:\\plain\\",
    "\\\\server\\share\\", "\\\"", "a\\\\\"b", "ends in \\\"", "100%", "%PATH%", "%%",
    "a&b|c<d>e^f", "(x)", "!x!", "a,b;c=d", "tab\there", "-dash", "--", "caf\xC3\xA9 \xC3\xBC",
    "\xE6\x97\xA5\xE6\x9C\xAC\\\xE8\xAA\x9E \"q\" %x% ^"};

TEST(CommandLine, PlainArgumentsStayAsTheyAre) {
  EXPECT_EQ(CommandLineText({"create", "--name", "clip-saver", "--", "C:\\add-ons\\clip"}),
            "addon-pack create --name clip-saver -- C:\\add-ons\\clip");
  EXPECT_EQ(CommandLineText({"--name", "clip saver", "--version", ""}),
            "addon-pack --name \"clip saver\" --version \"\"");
}

TEST(CommandLine, ReadsBackAsTheArgumentsThroughCmdAndArgv) {
  for (const std::string& value : kAwkward) {
    const pack::Args args = {"create", "--name", value, "--", value};
    const std::string text = CommandLineText(args);
    EXPECT_TRUE(text.starts_with("addon-pack create --name ")) << text;
    EXPECT_EQ(SplitArguments(AfterCmd(text)), args) << "value [" << value << "] as " << text;
  }
}

#ifdef _WIN32
// The model above against the system's own reading of the same text.
TEST(CommandLine, SystemReadsBackTheArguments) {
  for (const std::string& value : kAwkward) {
    const pack::Args args = {"create", value, "x"};
    const std::string line = AfterCmd(CommandLineText(args));
    const std::u16string wide = EncodeUtf16(DecodeUtf8(line).value());
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(addon::WideChars(wide), &count);
    ASSERT_NE(argv, nullptr) << line;
    std::vector<std::string> read;
    for (int i = 1; i < count; ++i) read.push_back(EncodeUtf8(addon::Utf16(argv[i])));
    LocalFree(argv);
    EXPECT_EQ(read, args) << "value [" << value << "] as " << line;
  }
}
#endif

}  // namespace
}  // namespace addon::gui
