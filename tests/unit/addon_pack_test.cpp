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

#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {
namespace {

// The text of the UsageError `call` throws; "(accepted)" when it throws none.
template <class Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ParseArgs, Table) {
  const std::set<std::string> known = {"name", "out"};
  const struct {
    const char* label;
    Args args;
    std::map<std::string, std::string> options;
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
      {"a single dash is positional", {"-", "-n"}, {}, {"-", "-n"}},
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
  Args args;
  std::string error;
};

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
  const Args usual = {"--stub", "s.exe", "--name",  "N",     "--version", "1.2",
                      "--kind", "add",   "--folder", "free", "--out",     "o.exe", "dir"};
  args.insert(args.end(), usual.begin(), usual.end());
  return args;
}

// The same as a whole addon-pack command line.
Args CreateCommand(const Args& extra = {}) {
  Args args = CreateArgs(extra);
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
  EXPECT_EQ(o.level, 9);
  // No --threads: one per core, and at least one where the count is unknown.
  const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
  EXPECT_EQ(o.threads, cores);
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
    if (row.threads != 0) {
      EXPECT_EQ(o.threads, row.threads) << row.label;
    }
  }
  // Texts of exactly 255 bytes and an empty Folder fit the trailer.
  const std::string longest(255, 't');
  const CreateOptions o = ParseCreateOptions(
      {"--name", longest, "--version", longest, "--kind", longest, "--folder", "", "--stub", "s",
       "--out", "o", "--", "--dir"});
  EXPECT_EQ(o.trailer.Name, longest);
  EXPECT_EQ(o.trailer.Version, longest);
  EXPECT_EQ(o.trailer.Kind, longest);
  EXPECT_EQ(o.trailer.Folder, "");
  EXPECT_EQ(o.dir, "--dir") << "a folder named like an option, after '--'";
}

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
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Refusal([&] { ParseCreateOptions(CreateArgs(row.args)); }), row.error) << row.label;
  }
}

// The exit code tells a wrong command line (2) from a command that failed (1); either way
// stderr gets one line and stdout nothing.
TEST(RunAddonPack, ExitCodeAndMessageTable) {
  const std::string usage_hint = " (see addon-pack --help)\n";
  const struct {
    const char* label;
    Args args;
    int exit_code;
    std::string err;  // the whole of stderr; "help" rows print kHelpText instead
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
       "addon-pack: cannot open \"no-such-package.exe\"\n"},
      {"verify of a missing file", {"verify", "no-such-package.exe"}, kExitFailed,
       "addon-pack: cannot open \"no-such-package.exe\"\n"},
      {"create with a missing stub", CreateCommand(), kExitFailed,
       "addon-pack: stub \"s.exe\" does not exist\n"},
      {"-h is help only as the command", {"list", "-h"}, kExitFailed,
       "addon-pack: cannot open \"-h\"\n"},
      {"help", {"help"}, kExitOk, ""},
      {"-h", {"-h"}, kExitOk, ""},
      {"--help anywhere, even among bad options", {"create", "--bogus", "--help"}, kExitOk, ""},
  };
  for (const auto& row : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunAddonPack(row.args, out, err), row.exit_code) << row.label;
    EXPECT_EQ(err.str(), row.err) << row.label;
    EXPECT_EQ(out.str(), row.exit_code == kExitOk ? kHelpText : "") << row.label;
  }
}

}  // namespace
}  // namespace addon::pack
