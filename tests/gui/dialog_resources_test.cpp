// The window's dialog resources (pack_window.rc) as a keyboard user meets them: within one
// dialog no two controls share a mnemonic (Alt+letter would reach only the first of them).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace addon::gui {
namespace {

// Each dialog's name, and the mnemonic letters of its controls' texts in order ('&&' is a
// plain '&').
std::map<std::string, std::vector<char>> MnemonicsByDialog(const std::string& script) {
  std::map<std::string, std::vector<char>> dialogs;
  std::vector<char>* current = nullptr;
  const std::regex dialog(R"(^(\w+)\s+DIALOGEX\b)");
  const std::regex quoted(R"re("((?:[^"]|"")*)")re");
  std::size_t begin = 0;
  while (begin < script.size()) {
    std::size_t end = script.find('\n', begin);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(begin, end - begin);
    begin = end + 1;
    std::smatch match;
    if (std::regex_search(line, match, dialog)) {
      current = &dialogs[match[1]];
      continue;
    }
    if (current == nullptr || line.find("CAPTION") == 0 || line.find("FONT") == 0) continue;
    if (!std::regex_search(line, match, quoted)) continue;
    const std::string text = match[1];
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') current->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1]))));
      ++i;
    }
  }
  return dialogs;
}

// The letters that more than one control of a dialog claims, as "DIALOG: letter".
std::vector<std::string> SharedMnemonics(const std::string& script) {
  std::vector<std::string> shared;
  for (const auto& [name, letters] : MnemonicsByDialog(script)) {
    std::map<char, int> uses;
    for (const char letter : letters) {
      if (++uses[letter] == 2) shared.push_back(name + ": " + letter);
    }
  }
  return shared;
}

TEST(DialogResources, SharedMnemonicsAreFound) {
  const struct {
    const char* script;
    std::vector<std::string> shared;
  } cases[] = {
      {"A DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"&Name:\", 1\n  PUSHBUTTON \"&Build\", 2\nEND\n", {}},
      {"A DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"&Name:\", 1\n  PUSHBUTTON \"&next\", 2\nEND\n", {"A: n"}},
      // "&&" is an ampersand, not a mnemonic; two dialogs may use one letter each.
      {"A DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"Save && &Go\", 1\n  LTEXT \"&Save\", 2\nEND\n"
       "B DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"&Go\", 1\nEND\n",
       {}},
      {"A DIALOGEX 0, 0, 1, 1\nCAPTION \"&Caption\"\nBEGIN\n  LTEXT \"Kind \"\"&x\"\"\", 1\n  LTEXT \"&X\", 2\nEND\n",
       {"A: x"}},
  };
  for (const auto& row : cases) EXPECT_EQ(SharedMnemonics(row.script), row.shared) << row.script;
}

TEST(DialogResources, EachDialogsMnemonicsAreUnique) {
  const std::string script = addon::test::ReadFileText(ADDON_PACK_WINDOW_RC);
  const auto dialogs = MnemonicsByDialog(script);
  ASSERT_TRUE(dialogs.count("IDD_PACK")) << "no packer dialog in " << ADDON_PACK_WINDOW_RC;
  ASSERT_TRUE(dialogs.count("IDD_INSTALLER"));
  EXPECT_GE(dialogs.at("IDD_PACK").size(), 10u) << "the packer dialog's labels lost their mnemonics";
  EXPECT_EQ(SharedMnemonics(script), std::vector<std::string>());
}

}  // namespace
}  // namespace addon::gui
