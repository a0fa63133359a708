// addon-pack's commands called as functions: the option grammar, what create's options
// become (the thread count included, which no output shows), and which exit code each
// kind of failure gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/usage_refusal.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/json_text.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/progress_line.h"

namespace addon::pack {
namespace {

using addon::test::Refusal;

// Checks the packer in process: the parsers, RunAddonPack and the text formatters are called
// directly and their results compared with literal tables, whose rows carry a label or enough data
// to tell a failing one apart. Command lines for create come from CreateArgs, or from
// CreateCommand where the command word is needed too. Refused input is caught by Refusal and
// compared by its whole text, while RunAddonPack writes into string streams in place of the real
// output. Each test builds its own data, so the tests can run in any order.
TEST(ParseArgs, Table) {
  // Names go in without their dashes. Both take a value, and the argument after the name is that
  // value whatever it looks like: in "--name --out" the name becomes "--out", and no out option is
  // left over.
  const std::set<std::string> known = {"name", "out"};
  const struct {
    const char* label;
    Args args;
    std::map<std::string, std::string> options;
    // Compared as a sequence, so a parser that collected the right words in another order would
    // fail; the options are a map, where order does not count.
    std::vector<std::string> positional;
  } cases[] = {
      {"space and equals forms", {"--name", "a", "--out=b"}, {{"name", "a"}, {"out", "b"}}, {}},
      {"a value holding '='", {"--name=a=b"}, {{"name", "a=b"}}, {}},
      {"an empty value after '='", {"--name="}, {{"name", ""}}, {}},
      {"a value that looks like an option", {"--name", "--out"}, {{"name", "--out"}}, {}},
      {"a value of '--' is a value", {"--name", "--", "x"}, {{"name", "--"}}, {"x"}},
      {"positionals keep their order around options",
       {"x", "--name", "a", "y"},
       {{"name", "a"}},
       {"x", "y"}},
      {"a single dash is positional", {"-", "x"}, {}, {"-", "x"}},
      {"'--' ends the options",
       {"--name", "a", "--", "--out", "--"},
       {{"name", "a"}},
       {"--out", "--"}},
  };
  for (const auto& row : cases) {
    const ParsedArgs parsed = ParseArgs(row.args, known);
    EXPECT_EQ(parsed.options, row.options) << row.label;
    EXPECT_EQ(parsed.positional, row.positional) << row.label;
  }
}

// A command line that is refused, and the text it is refused with.
struct RefusedRow {
  const char* label;
  // Either the full arguments or only a prefix for CreateArgs, depending on the test that uses the
  // row.
  Args args;
  std::string error;
};

// "--=x" is cut at the '=' and leaves an empty name, which is reported as "--". The second row
// mixes the two forms on purpose: a repeat has to be found by name, not by spelling.
TEST(ParseArgs, RefusalsNameTheOption) {
  const RefusedRow cases[] = {
      {"an empty option name", {"--=x"}, "unknown option \"--\""},
      {"twice, once in each form", {"--name=a", "--name", "b"}, "--name given twice"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Refusal([&] { ParseArgs(row.args, {"name", "out"}); }), row.error) << row.label;
  }
}

// The usual create command line, with `extra` put in front of it.
Args CreateArgs(const Args& extra = {}) {
  Args args = extra;
  // "dir" is the one positional and has to stay last, since IdentityOptions inserts flags just
  // before the last argument of a list laid out the same way. `extra` should add options and not
  // repeat one from this list, because ParseArgs refuses a name given twice.
  const Args usual = {"--stub", "s.exe", "--name",  "N",     "--version", "1.2",
                      "--kind", "add",   "--folder", "free", "--out",     "o.exe", "dir"};
  // As `extra` comes first, it must be complete in itself. If it ended in "--level" without a
  // value, "--stub" would be taken as that value, and a "--" in it would turn all the usual
  // options into positionals.
  args.insert(args.end(), usual.begin(), usual.end());
  return args;
}

// The same as a whole addon-pack command line.
Args CreateCommand(const Args& extra = {}) {
  Args args = CreateArgs(extra);
  // RunAddonPack expects the command word first, while ParseCreateOptions is given only what
  // follows it.
  args.insert(args.begin(), "create");
  return args;
}

TEST(ParseCreateOptions, WhatEachOptionBecomes) {
  const CreateOptions o = ParseCreateOptions(CreateArgs());
  EXPECT_EQ(o.stub, "s.exe");
  EXPECT_EQ(o.out, "o.exe");
  EXPECT_EQ(o.dir, "dir");
  EXPECT_EQ(o.trailer.Name, "N");
  EXPECT_EQ(o.trailer.Version, "1.2");
  EXPECT_EQ(o.trailer.Kind, "add");
  EXPECT_EQ(o.trailer.Folder, "free");
  // The level when --level is absent; the rows of LevelThreadsAndTextsTable that set only threads
  // rely on the same 9.
  EXPECT_EQ(o.level, 9);
  // No --threads: one per core, and at least one where the count is unknown.
  const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
  EXPECT_EQ(o.threads, cores);
}

// The identity's options: absent, given as flags, and from the project file (its icon
// below the add-on folder), a flag over the file's value, an empty flag clearing it.
TEST(ParseCreateOptions, IdentityOptions) {
  const CreateOptions none = ParseCreateOptions(CreateArgs());
  // The identity has no name or version options of its own here: both repeat what --name and
  // --version gave the trailer.
  EXPECT_EQ(none.identity.name, "N");
  EXPECT_EQ(none.identity.version, "1.2");
  EXPECT_EQ(none.identity.publisher, "");
  EXPECT_EQ(none.identity.copyright, "");
  EXPECT_FALSE(none.identity.icon.has_value());
  EXPECT_EQ(none.sign_command, "");

  const CreateOptions flags = ParseCreateOptions(CreateArgs(
      {"--publisher", "Varnek Labs", "--copyright", "\u00A9 2026", "--icon", "a.ico", "--sign-command", "sign {}"}));
  EXPECT_EQ(flags.identity.publisher, "Varnek Labs");
  EXPECT_EQ(flags.identity.copyright, "\u00A9 2026");
  // A path given as a flag is kept as typed. Only the project file's icon, checked further down,
  // is put below the add-on folder.
  EXPECT_EQ(flags.identity.icon, std::filesystem::path("a.ico"));
  EXPECT_EQ(flags.sign_command, "sign {}");

  // Takes the place of reading the project file from disk. It ignores the path it is asked for, so
  // this test does not check where the file is looked for.
  const auto file = [](const std::filesystem::path&) {
    return std::optional<std::string>(
        "[addon]\npublisher = From File\ncopyright = (c) file\nicon = art/brand.ico\nsign-command = sign {}\n");
  };
  const Args args = {"--stub", "s.exe", "--name", "N", "--version", "1", "--kind", "add", "--folder", "f",
                     "--out", "o.exe", "--publisher", "Flag", "dir"};
  const CreateOptions merged = ParseCreateOptions(args, file);
  EXPECT_EQ(merged.identity.publisher, "Flag");
  EXPECT_EQ(merged.identity.copyright, "(c) file");
  // The file says art/brand.ico and the add-on folder is "dir", so the icon becomes
  // dir/art/brand.ico.
  EXPECT_EQ(merged.identity.icon, std::filesystem::path("dir") / "art/brand.ico");
  EXPECT_EQ(merged.sign_command, "sign {}");
  // A value that a flag overrides must not be reported as a problem of the file.
  EXPECT_TRUE(merged.file_problems.empty());

  // Empty flags are none, over every value of the file.
  Args cleared = args;
  // end() - 1 points at "dir", so the flags land before the positional. --publisher is left out
  // because `args` already holds it, and a second one would be a repeat.
  cleared.insert(cleared.end() - 1, {"--copyright", "", "--icon", "", "--sign-command", ""});
  const CreateOptions none_over_file = ParseCreateOptions(cleared, file);
  EXPECT_EQ(none_over_file.identity.copyright, "");
  EXPECT_FALSE(none_over_file.identity.icon.has_value());
  EXPECT_EQ(none_over_file.sign_command, "");
  EXPECT_TRUE(none_over_file.file_problems.empty());
}

TEST(ParseCreateOptions, LevelThreadsAndTextsTable) {
  const struct {
    const char* label;
    Args extra;
    int level;
    unsigned threads;  // 0: not given
  } cases[] = {
      {"level 0", {"--level", "0"}, 0, 0},
      {"level in the equals form", {"--level=5"}, 5, 0},
      {"one thread", {"--threads", "1"}, 9, 1},
      {"the most threads", {"--threads", "256"}, 9, 256},
      {"leading zeros", {"--threads=007"}, 9, 7},
  };
  for (const auto& row : cases) {
    const CreateOptions o = ParseCreateOptions(CreateArgs(row.extra));
    EXPECT_EQ(o.level, row.level) << row.label;
    // 0 can mark "not given" because it is never a valid count: RefusedValuesTable shows --threads
    // 0 being refused. The default depends on the machine and is checked in WhatEachOptionBecomes.
    if (row.threads != 0) {
      EXPECT_EQ(o.threads, row.threads) << row.label;
    }
  }
  // Texts of exactly 255 bytes and an empty Folder fit the trailer.
  const std::string longest(255, 't');
  // The whole command line is spelled out, as CreateArgs would add a second --name, --version and
  // --kind.
  const CreateOptions o = ParseCreateOptions(
      {"--name", longest, "--version", longest, "--kind", longest, "--folder", "", "--stub", "s",
       "--out", "o", "--", "--dir"});
  EXPECT_EQ(o.trailer.Name, longest);
  EXPECT_EQ(o.trailer.Version, longest);
  EXPECT_EQ(o.trailer.Kind, longest);
  EXPECT_EQ(o.trailer.Folder, "");
  EXPECT_EQ(o.dir, "--dir") << "a folder named like an option, after '--'";
}

// The number checks look at the text and not only at its value: a sign, a blank or an empty text
// is refused, and so is "1000", while "007" passes as 7 in the table above. "-2" and "-1" reach
// these checks because an argument after an option is its value even when it starts with a dash.
TEST(ParseCreateOptions, RefusedValuesTable) {
  const RefusedRow cases[] = {  // args: put in front of the usual create command line
      {"no threads at all", {"--threads", "0"}, "--threads \"0\" is not a number from 1 to 256"},
      {"one thread over the most", {"--threads=257"},
       "--threads \"257\" is not a number from 1 to 256"},
      {"a negative thread count", {"--threads", "-2"},
       "--threads \"-2\" is not a number from 1 to 256"},
      {"four digits of threads", {"--threads", "1000"},
       "--threads \"1000\" is not a number from 1 to 256"},
      {"no threads", {"--threads="}, "--threads \"\" is not a number from 1 to 256"},
      {"a signed thread count", {"--threads", "+5"},
       "--threads \"+5\" is not a number from 1 to 256"},
      {"a blank before the count", {"--threads", " 5"},
       "--threads \" 5\" is not a number from 1 to 256"},
      {"no level", {"--level="}, "--level \"\" is not a digit 0-9"},
      {"a negative level", {"--level", "-1"}, "--level \"-1\" is not a digit 0-9"},
      {"a level over 9", {"--level", "10"}, "--level \"10\" is not a digit 0-9"},
      {"a publisher over 255 bytes", {"--publisher", std::string(256, 'p')},
       "--publisher is longer than 255 bytes (256)"},
      {"a copyright that is no UTF-8", {"--copyright", "\xFF"}, "--copyright is not UTF-8 text"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Refusal([&] { ParseCreateOptions(CreateArgs(row.args)); }), row.error) << row.label;
  }
}

// The exit code tells a wrong command line (2) from a command that failed (1); either way
// stderr gets one line and stdout nothing.
TEST(RunAddonPack, ExitCodeAndMessageTable) {
  // Ends each message about a wrong command line. Commands that fail with kExitFailed end in a
  // plain newline without the hint, so the rows tell the two kinds apart by text as well as by
  // code.
  const std::string usage_hint = " (see addon-pack --help)\n";
  const struct {
    const char* label;
    Args args;
    int exit_code;
    std::string err;  // the whole of stderr; "help" rows print HelpText(help) instead
    // Read only for rows that exit with kExitOk; the default lets the other rows leave it out.
    const char* help = "";
  } cases[] = {
      {"no command", {}, kExitUsage, "addon-pack: no command given" + usage_hint},
      {"unknown command", {"pack"}, kExitUsage,
       "addon-pack: unknown command \"pack\"" + usage_hint},
      {"create without options", {"create"}, kExitUsage, "addon-pack: missing --name" + usage_hint},
      {"verify without a file", {"verify"}, kExitUsage,
       "addon-pack: missing the package file" + usage_hint},
      {"list of two files", {"list", "a", "b"}, kExitUsage,
       "addon-pack: unexpected argument \"b\"" + usage_hint},
      {"create with a bad level", CreateCommand({"--level", "x"}), kExitUsage,
       "addon-pack: --level \"x\" is not a digit 0-9" + usage_hint},
      {"list of a missing file", {"list", "no-such-package.exe"}, kExitFailed,
       "addon-pack: cannot open \"no-such-package.exe\": No such file or directory\n"},
      {"verify of a missing file", {"verify", "no-such-package.exe"}, kExitFailed,
       "addon-pack: cannot open \"no-such-package.exe\": No such file or directory\n"},
      {"create: every problem, then their count", CreateCommand(), kExitFailed,
       "addon-pack: stub \"s.exe\" does not exist\n"
       "addon-pack: add-on folder \"dir\" does not exist\n"
       "addon-pack: 2 problems, nothing written\n"},
      {"-h is help only as the command", {"list", "-h"}, kExitUsage,
       "addon-pack: unknown option \"-h\"" + usage_hint},
      {"a lone dash option", {"verify", "-x", "p.exe"}, kExitUsage,
       "addon-pack: unknown option \"-x\"" + usage_hint},
      {"'--' ends the options", {"verify", "--", "-x"}, kExitFailed,
       "addon-pack: cannot open \"-x\": No such file or directory\n"},
      {"a flag given a value", {"list", "--json=yes", "p.exe"}, kExitUsage,
       "addon-pack: --json takes no value" + usage_hint},
      {"quiet and verbose", {"verify", "-q", "-v", "p.exe"}, kExitUsage,
       "addon-pack: --quiet and --verbose exclude each other" + usage_hint},
      {"quiet and verbose in one", {"verify", "-qv", "p.exe"}, kExitUsage,
       "addon-pack: --quiet and --verbose exclude each other" + usage_hint},
      {"quiet and verbose before the command", {"-q", "--verbose", "verify", "p.exe"}, kExitUsage,
       "addon-pack: --quiet and --verbose exclude each other" + usage_hint},
      {"flags in one before the command", {"-qW", "verify", "p.exe"}, kExitFailed,
       "addon-pack: cannot open \"p.exe\": No such file or directory\n"},
      {"a flag in one the command does not take", {"list", "-qW", "p.exe"}, kExitUsage,
       "addon-pack: unknown option \"-W\" in \"-qW\"" + usage_hint},
      {"an unknown letter in one", {"verify", "-qx", "p.exe"}, kExitUsage,
       "addon-pack: unknown option \"-x\" in \"-qx\"" + usage_hint},
      {"flags alone", {"-q"}, kExitUsage, "addon-pack: no command given" + usage_hint},
      {"help", {"help"}, kExitOk, ""},
      {"-h", {"-h"}, kExitOk, ""},
      {"--help before the command", {"--help", "create"}, kExitOk, ""},
      {"help on one command", {"help", "verify"}, kExitOk, "", "verify"},
      {"--help anywhere, even among bad options", {"create", "--bogus", "--help"}, kExitOk, "",
       "create"},
      {"--help after flags", {"-q", "extract", "--help"}, kExitOk, "", "extract"},
      {"help on no such command", {"help", "pack"}, kExitUsage,
       "addon-pack: unknown command \"pack\"" + usage_hint},
  };
  for (const auto& row : cases) {
    // New streams for each row, since the whole text is compared and output left from an earlier
    // row would make the next one fail.
    std::ostringstream out, err;
    // The file names in the rows are relative, so the folder the test runs in must not hold s.exe,
    // dir, p.exe, no-such-package.exe or a file named -x. Otherwise those rows would meet another
    // failure or none.
    EXPECT_EQ(RunAddonPack(row.args, out, err), row.exit_code) << row.label;
    EXPECT_EQ(err.str(), row.err) << row.label;
    // The conditional evaluates HelpText only for rows that succeed; for the others stdout has to
    // be empty.
    EXPECT_EQ(out.str(), row.exit_code == kExitOk ? HelpText(row.help).value() : "") << row.label;
  }
}

// One command's help is its part of the whole and the lines every command shares.
TEST(HelpText, OneCommandsPart) {
  const std::string all = HelpText().value();
  const struct {
    const char* command;
    const char* own;     // in its part
    const char* others;  // only in the other commands' parts
  } cases[] = {
      {"create", "--threads N", "addon-pack list ["},
      {"list", "--json prints one object", "addon-pack create ["},
      {"verify", "Prints \"OK: N entries\"", "addon-pack extract ["},
      {"extract", "Writes the package's files into DIR", "addon-pack verify ["},
  };
  for (const auto& row : cases) {
    const std::string part = HelpText(row.command).value();
    EXPECT_NE(part.find(row.own), std::string::npos) << row.command;
    // Looking for the same text in the whole help shows that the part is taken from it and not
    // worded separately.
    EXPECT_NE(all.find(row.own), std::string::npos) << row.command;
    EXPECT_EQ(part.find(row.others), std::string::npos) << row.command;
    // Guards the check before it: if the help were reworded, `others` would be absent everywhere
    // and its absence from the part would prove nothing.
    EXPECT_NE(all.find(row.others), std::string::npos) << row.command;
    EXPECT_NE(part.find("\nExit codes: 0 success"), std::string::npos) << row.command;
    // The part has to be shorter, so returning the whole help for every command would fail.
    EXPECT_LT(part.size(), all.size()) << row.command;
  }
  // An unknown command gives no value at all, neither the whole help nor an empty text.
  EXPECT_FALSE(HelpText("pack").has_value());
}

TEST(ExcludeRules, Table) {
  const struct {
    // Must hold at least one pattern, as the failure message prints the first.
    std::vector<std::string> patterns;
    const char* path;
    // The path itself has no trailing slash to show a folder, so the caller has to say. Files
    // inside an excluded folder are not excluded by its name; the code that walks the tree has to
    // ask about the folder first and not enter it.
    bool is_folder;
    bool excluded;
  } cases[] = {
      {{"*.o"}, "a.o", false, true},
      {{"*.o"}, "src/deep/a.o", false, true},
      {{"*.o"}, "a.obj", false, false},
      {{"*.o"}, "a.o/b", false, false},  // the folder "a.o" was walked into: only names count
      {{"?.txt"}, "a.txt", false, true},
      {{"?.txt"}, "ab.txt", false, false},
      {{"docs/"}, "docs", true, true},
      {{"docs/"}, "docs", false, false},  // a file named like the folder stays
      {{"docs/"}, "sub/docs", true, true},
      {{"/docs/"}, "sub/docs", true, false},
      {{"/docs/"}, "docs", true, true},
      {{"sub/*.md"}, "sub/a.md", false, true},
      {{"sub/*.md"}, "sub/x/a.md", false, false},  // '*' stops at '/'
      {{"sub/*.md"}, "other/sub/a.md", false, false},
      {{"*"}, "anything", false, true},
      {{"a*b*c"}, "axxbyyc", false, true},
      {{"a*b*c"}, "axxbyy", false, false},
      {kDefaultExcludes, ".git", true, true},
      {kDefaultExcludes, "x/.svn", true, true},
      {kDefaultExcludes, ".git", false, false},
      {kDefaultExcludes, "sub/Thumbs.db", false, true},
      {kDefaultExcludes, "notes.txt~", false, true},
      {kDefaultExcludes, "desktop.ini", false, true},
      {kDefaultExcludes, "Desktop.ini.bak", false, false},
      {kDefaultExcludes, "gitignore", false, false},
  };
  for (const auto& row : cases) {
    // In "a*b*c" on axxbyyc the stars take "xx" and "yy"; on axxbyy nothing is left to match the
    // final c, so the path stays.
    EXPECT_EQ(ExcludeRules(row.patterns).Excludes(row.path, row.is_folder), row.excluded)
        << row.patterns.front() << " on " << row.path << (row.is_folder ? " (folder)" : "");
  }
}

// JSON strings in ASCII alone, whatever the characters (RFC 8259, section 7).
TEST(JsonText, StringsAndHex) {
  const struct {
    // One element per character, so a character above U+FFFF has to be split into two escapes. For
    // U+1F600, subtracting 0x10000 leaves 0xF600; its upper bits 0x3D give d83d and its lower ten
    // bits 0x200 give de00.
    std::u32string text;
    const char* json;
  } cases[] = {
      {U"plain name.txt", "\"plain name.txt\""},
      {U"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {U"\t\n\x01\x1F\x7F", "\"\\u0009\\u000a\\u0001\\u001f\\u007f\""},
      {U"caf\u00E9 \u20AC \u65E5", "\"caf\\u00e9 \\u20ac \\u65e5\""},
      {U"\U0001F600", "\"\\ud83d\\ude00\""},
      {U"", "\"\""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.json, JsonString(row.text)) << row.json;
  }
  // The length 5 is needed because the first byte is zero: built from the literal alone, the
  // string would be empty. Bytes from 0x80 up must give two digits each, with no sign extension.
  EXPECT_EQ("00417f80ff", HexBytes(std::string("\x00\x41\x7F\x80\xFF", 5)));
  EXPECT_EQ("", HexBytes(""));
}

// The percentage and the time left follow the input bytes, not the file count: 3 of 4 files with
// 90 of 100 MiB read is 90%. In the first row 25 MiB in 10 seconds is 2.5 MiB/s, so the other 75
// MiB need 30 seconds, shown as 0:30.
TEST(ProgressText, PercentageAndTimeLeft) {
  const struct {
    // In order: files done, files in all, bytes read, bytes written.
    WriteProgress progress;
    // May be 0, which has to show as 100% and not divide by zero. Values from 2 GiB up are written
    // with ull in the rows, since 3 << 30 does not fit an int.
    std::uint64_t input_bytes;
    // Passed in rather than read from a clock, which is what makes exact texts possible. With no
    // time passed or no bytes read there is no rate to reckon with, and the time left is "?".
    double seconds;
    const char* text;
  } cases[] = {
      {{1, 4, 25 << 20, 1 << 20}, 100 << 20, 10.0,
       " 25% 1/4 files, 25.0 MiB of 100.0 MiB in, 1.0 MiB out, 2.5 MiB/s, 0:30 left   "},
      {{3, 4, 90 << 20, 5000000}, 100 << 20, 4000.0,
       " 90% 3/4 files, 90.0 MiB of 100.0 MiB in, 4.8 MiB out, 23.0 KiB/s, 7:24 left   "},
      {{0, 2, 1000, 0}, 1000000000, 1.0,
       "  0% 0/2 files, 1000 bytes of 953.7 MiB in, 0 bytes out, 1000 bytes/s, 277:46:39 left   "},
      {{0, 1, 0, 0}, 5, 0.0, "  0% 0/1 file, 0 bytes of 5 bytes in, 0 bytes out, 0 bytes/s, ? left   "},
      {{1, 1, 0, 9}, 0, 0.5, "100% 1/1 file, 0 bytes of 0 bytes in, 9 bytes out, 0 bytes/s, ? left   "},
      {{2, 3, 3ull << 30, 1ull << 30}, 6ull << 30, 60.0,
       " 50% 2/3 files, 3.0 GiB of 6.0 GiB in, 1.0 GiB out, 51.2 MiB/s, 1:00 left   "},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ProgressText(row.progress, row.input_bytes, row.seconds), row.text) << row.text;
  }
}

// Sizes read the same in every command: one decimal of the largest unit under 1024 of it,
// the exact bytes grouped by thousands; counts with the noun in the right number.
TEST(Amounts, SizesAndCounts) {
  // The unit has to be chosen after rounding. 1,048,524 / 1024 is 1023.949 and prints as 1023.9
  // KiB; one byte more is 1023.9502, which would round to 1024.0, so it moves up to 1.0 MiB. Below
  // 1024 the size is already exact and no bytes follow in brackets.
  const struct {
    std::uint64_t bytes;
    const char* size_and_bytes;
  } sizes[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB (1,024 bytes)"},
      {28000, "27.3 KiB (28,000 bytes)"},
      {1048524, "1023.9 KiB (1,048,524 bytes)"},
      {1048525, "1.0 MiB (1,048,525 bytes)"},  // not "1024.0 KiB"
      {13002123, "12.4 MiB (13,002,123 bytes)"},
      {2147483647, "2.0 GiB (2,147,483,647 bytes)"},
      {5ull << 40, "5.0 TiB (5,497,558,138,880 bytes)"},
  };
  for (const auto& row : sizes) EXPECT_EQ(SizeAndBytes(row.bytes), row.size_and_bytes) << row.bytes;
  // Pairs on both sides of a new group, such as 999,999 and 1,000,000, catch a comma that is
  // missing or put in front of the first digit. The last row is the largest 64-bit value.
  const struct {
    std::uint64_t number;
    const char* grouped;
  } numbers[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {99999, "99,999"},
      {100000, "100,000"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& row : numbers) EXPECT_EQ(Grouped(row.number), row.grouped) << row.number;
  // Only 1 takes the singular; 0 takes the plural. Without a third argument the plural is the noun
  // with an "s", so a noun like "entry" has to bring its own.
  EXPECT_EQ(Counted(1, "file"), "1 file");
  EXPECT_EQ(Counted(0, "file"), "0 files");
  EXPECT_EQ(Counted(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(Counted(12, "entry", "entries"), "12 entries");
}

}  // namespace
}  // namespace addon::pack
