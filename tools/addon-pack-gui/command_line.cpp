// Quoting for cmd.exe and CommandLineToArgvW at once. Two readers see the text: cmd.exe
// first, which toggles its own quoting at every '"' (escaped or not) and outside its quotes
// acts on & | < > ( ) ^ % ! unless a '^' comes before; then CommandLineToArgvW, which splits
// at blanks outside its quotes and reads backslashes before a '"' as escapes. An argument
// is written inside CommandLineToArgvW's quotes, a literal quote as \", and cmd.exe's state
// is followed through the whole line (a literal quote leaves the two readers out of step):
// where cmd.exe is outside its quotes a special character gets its caret; a '%' inside them
// (which cmd.exe would still expand) is written between a closing and an opening quote.
#include "tools/addon-pack-gui/command_line.h"

#include <string_view>

namespace addon::gui {
namespace {

constexpr std::string_view kCmdSpecial = "&|<>()^%!";

bool NeedsQuotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\",;=") != std::string_view::npos ||
         argument.find_first_of(kCmdSpecial) != std::string_view::npos;
}

class LineWriter {
 public:
  void Add(std::string_view argument) {
    text_ += ' ';
    if (!NeedsQuotes(argument)) {
      text_ += argument;
      return;
    }
    Quote();
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        text_.append(2 * backslashes + 1, '\\');
        Quote();
      } else if (c == '%' && cmd_quoted_) {
        // Backslashes before the closing quote are doubled so they stay themselves.
        text_.append(2 * backslashes, '\\');
        Quote();
        text_ += "^%";
        Quote();
      } else {
        text_.append(backslashes, '\\');
        if (!cmd_quoted_ && kCmdSpecial.find(c) != std::string_view::npos) text_ += '^';
        text_ += c;
      }
      backslashes = 0;
    }
    text_.append(2 * backslashes, '\\');
    Quote();
  }

  const std::string& text() const { return text_; }

 private:
  void Quote() {
    text_ += '"';
    cmd_quoted_ = !cmd_quoted_;
  }

  std::string text_ = "addon-pack";
  bool cmd_quoted_ = false;
};

}  // namespace

std::string CommandLineText(const pack::Args& args) {
  LineWriter line;
  for (const std::string& argument : args) line.Add(argument);
  return line.text();
}

}  // namespace addon::gui
