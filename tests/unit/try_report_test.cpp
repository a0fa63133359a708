// try's reading of Wine's trace, its listing of the installed tree, and its report.
#include "tools/addon-pack/try_report.h"

#include <gtest/gtest.h>

#include <fstream>

namespace addon::pack {
namespace {
namespace fs = std::filesystem;

// One piece of trace, with the message boxes and debug texts expected from it, both in the order
// of their lines.
struct TraceRow {
  const char* name;
  std::string trace;
  std::vector<BoxShown> boxes;
  std::vector<std::string> debug_texts;
};

// The process id before the thread id is optional, and a line may end in CR LF. A null caption
// pointer has no quoted text and reads as an empty caption. Debug texts lose their final newline,
// and the dots that mark a cut text are not part of it. A Ret line is skipped, so that one box is
// not counted twice.
const TraceRow kTraceRows[] = {
    {"BoxWithPid",
     "0024:0028:Call user32.MessageBoxA(00000000,0040a0c2 \"Addons install successful!\",0040a0b6 "
     "\"Information\",00000000) ret=0040824a\n",
     {{"Addons install successful!", "Information"}},
     {}},
    {"BoxWithoutPidAndCrLf",
     "0028:Call user32.MessageBoxA(00000000,0040a0c2 \"Failed installation!\",0040a0b6 \"Information\",00000040) "
     "ret=0040824a\r\n",
     {{"Failed installation!", "Information"}},
     {}},
    {"EscapesUndone",
     "0024:0028:Call user32.MessageBoxA(00000000,0040a0c2 \"a\\\\b \\\"q\\\", c\\nd\\xfc\",00000000,00000000) "
     "ret=0040824a\n",
     {{"a\\b \"q\", c\nd\xfc", ""}},
     {}},
    {"DebugTextsWholeAndCut",
     "0024:0028:trace:debugstr:OutputDebugStringA \"cannot open \\\"x\\\"\\n\"\n"
     "0024:0028:warn:debugstr:OutputDebugStringA \"long text\"...\n",
     {},
     {"cannot open \"x\"", "long text"}},
    {"OtherLinesSkipped",
     "0024:0028:Call advapi32.RegOpenKeyExA(80000002,0040a000 \"SOFTWARE\",00000000,00020119,0032fd8c) ret=1\n"
     "0024:0028:Ret  user32.MessageBoxA() retval=ffffffff ret=0040824a\n"
     "garbage without a newline",
     {},
     {}},
    {"TwoBoxesInOrder",
     "0024:0028:Call user32.MessageBoxA(00000000,1 \"one\",2 \"c1\",0) ret=1\n"
     "0030:0034:Call user32.MessageBoxA(00000000,1 \"two\",2 \"c2\",0) ret=1\n",
     {{"one", "c1"}, {"two", "c2"}},
     {}},
};

TEST(TryReport, ReadsBoxesAndDebugTextsOfAWineTrace) {
  for (const TraceRow& row : kTraceRows) {
    const TraceFindings found = ReadWineTrace(row.trace);
    EXPECT_EQ(found.boxes, row.boxes) << row.name;
    EXPECT_EQ(found.debug_texts, row.debug_texts) << row.name;
  }
}

// An argument is a hex word with an optional quoted text behind it. A comma inside the quotes does
// not split arguments, an L before the quote makes no difference to the result, and a text without
// a word gets the word 0.
TEST(TryReport, ReadsTheWordsAndTextsOfARelayCallsArguments) {
  struct Row {
    const char* name;
    std::string args;
    // nullopt means that no text was shown, which is kept apart from an empty text: 1 "" gives an
    // empty string, while a bare 2 gives nullopt.
    std::vector<RelayArgument> expected;
  };
  const Row rows[] = {
      {"Box", "00000000,0040a0c2 \"Done\",0040a0b6 \"Information\",00000040",
       {{0, std::nullopt}, {0x40a0c2, "Done"}, {0x40a0b6, "Information"}, {0x40, std::nullopt}}},
      {"WideTextWithBackslashes", "0032fd00 L\"Z:\\\\tmp\\\\host.dll\",00000000,00000000",
       {{0x32fd00, "Z:\\tmp\\host.dll"}, {0, std::nullopt}, {0, std::nullopt}}},
      {"CommaAndQuoteInsideText", "1 \"a, \\\"b\\\"\",ffffffff",
       {{1, "a, \"b\""}, {0xffffffff, std::nullopt}}},
      {"EmptyTextIsAText", "1 \"\",2", {{1, ""}, {2, std::nullopt}}},
      {"EscapesUndone", "1 \"\\n\\x41\\t\"", {{1, "\nA\t"}}},
      {"TextWithoutWord", "L\"x\"", {{0, "x"}}},
      {"NoArguments", "", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(RelayArguments(row.args), row.expected) << row.name;
}

TEST(TryReport, ListsTheTreeSortedWithSizes) {
  const fs::path root = fs::path(testing::TempDir()) / "try_report_tree";
  // Clears what an aborted earlier run may have left, since the listing is compared whole.
  fs::remove_all(root);
  fs::create_directories(root / "clip-saver" / "skins");
  // The stream is a temporary that closes at the end of the statement, so the five bytes are in
  // the file before ListTree asks for its size.
  std::ofstream(root / "clip-saver" / "readme.txt") << "hello";
  std::ofstream(root / "clip-saver" / "skins" / "dark.ini") << "";
  // Paths are relative to the root and a folder comes before its contents. Folders have size 0, as
  // the empty dark.ini does, so only the closing backslash tells the two apart.
  const std::vector<TreeItem> expected = {
      {"clip-saver\\", 0}, {"clip-saver\\readme.txt", 5}, {"clip-saver\\skins\\", 0}, {"clip-saver\\skins\\dark.ini", 0}};
  EXPECT_EQ(ListTree(root), expected);
  // A missing root counts as nothing installed and does not throw.
  EXPECT_TRUE(ListTree(root / "absent").empty());
  fs::remove_all(root);
}

TEST(TryReport, InstalledOnlyForTheOneSuccessBox) {
  struct Row {
    std::vector<BoxShown> boxes;
    bool installed;
  };
  // The last row shows the success box twice and still does not count: exactly one box must have
  // appeared, and it must carry the success text.
  const Row rows[] = {
      {{{"Addons install successful!", "Information"}}, true},
      {{{"Failed installation!", "Information"}}, false},
      {{}, false},
      {{{"Addons install successful!", "Information"}, {"Addons install successful!", "Information"}}, false},
  };
  for (const Row& row : rows) {
    TryRun run;
    run.trace.boxes = row.boxes;
    EXPECT_EQ(Installed(run), row.installed) << row.boxes.size() << " box(es)";
  }
}

TEST(TryReport, ReportNamesBoxExitCodeTreeAndCalls) {
  TryRun run;
  run.trace.boxes = {{"Addons install successful!", "Information"}};
  run.exit_code = 0;
  // Folders are listed but not counted, so this makes 2 files. Their sizes add up to 1,234,567 + 1
  // = 1,234,568 bytes, and divided by 1,048,576 that is 1.18, shown as 1.2 MiB.
  run.installed = {{"clip-saver\\", 0}, {"clip-saver\\big.bin", 1234567}, {"clip-saver\\one", 1}};
  run.host_calls = {"attach", "1|log|ref|clip saver 1.2", "detach"};
  // Compared as one whole text, so spacing, digit grouping and the singular "1 byte" all count.
  // With no debug texts in the run, that section is left out entirely.
  EXPECT_EQ(DescribeTryRun(run),
            "Message box: \"Addons install successful!\" (caption \"Information\")\n"
            "Exit code: 0\n"
            "Installed below Documents\\Varnek\\Orvalin\\addons: 2 files, 1.2 MiB (1,234,568 bytes)\n"
            "  clip-saver\\\n"
            "  clip-saver\\big.bin  1,234,567 bytes\n"
            "  clip-saver\\one  1 byte\n"
            "The host's LogFile.dll was told:\n"
            "  attach\n"
            "  1|log|ref|clip saver 1.2\n"
            "  detach\n");
}

TEST(TryReport, ReportSaysWhatDidNotHappenAndTheDebugOutput) {
  TryRun run;
  run.exit_code = 1;
  // A byte outside ASCII is written out as \xE9, so the report does not depend on the encoding of
  // the installer's output.
  run.trace.debug_texts = {"cannot read \xe9"};
  // An empty list of host calls is reported as the DLL not being loaded, because a loaded one
  // would at least have told of its attach.
  EXPECT_EQ(DescribeTryRun(run),
            "Message box: none\n"
            "Exit code: 1\n"
            "Installed below Documents\\Varnek\\Orvalin\\addons: 0 files, 0 bytes\n"
            "The host's LogFile.dll was told: nothing (it was not loaded)\n"
            "The installer's debug output:\n"
            "  cannot read \\xE9\n");
}

}  // namespace
}  // namespace addon::pack
