// The project file (addon-pack.ini): its lines read into settings and problems, the command
// line laid over it, and create's options from both, checked by the rules and in the words
// of the flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "tests/support/usage_refusal.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/project_file.h"

namespace addon::pack {
namespace {

namespace fs = std::filesystem;

using addon::test::Refusal;

// How the reader's rows name the file.
const std::string kFile = "\"p.ini\"";

// A setting as the rows write it: key, value, line.
struct Expected {
  std::string key, value;
  int line;
  // Compares key, value and line together, so a right value found on the wrong line fails a row.
  bool operator==(const Expected&) const = default;
};

// Keeps the order of the settings, which makes a comparison with a row's list a check of their
// order and number too, not just of what they hold.
std::vector<Expected> Brief(const std::vector<Setting>& settings) {
  std::vector<Expected> brief;
  for (const Setting& s : settings) brief.push_back({s.key, s.value, s.line});
  return brief;
}

// GoogleTest finds this through the namespace of Expected, so the two must stay in the same one. A
// failure then shows a setting as name=N@3 instead of raw bytes.
void PrintTo(const Expected& e, std::ostream* out) { *out << e.key << "=" << e.value << "@" << e.line; }

TEST(ReadProjectFile, SettingsTable) {
  const struct {
    const char* label;
    std::string text;
    std::vector<Expected> settings;
  } cases[] = {
      {"every key",
       "[addon]\nname = My Addon\nversion = 1.2\nkind = element\nfolder = free\\sub\ncodepage = 1252\n"
       "level = 5\nout = dist/a.exe\nexclude = *.psd\nexclude = drafts/\n",
       {{"name", "My Addon", 2}, {"version", "1.2", 3}, {"kind", "element", 4},
        {"folder", "free\\sub", 5}, {"codepage", "1252", 6}, {"level", "5", 7},
        {"out", "dist/a.exe", 8}, {"exclude", "*.psd", 9}, {"exclude", "drafts/", 10}}},
      {"comments, blank lines and indentation",
       "; made by hand\n# also a comment\n\n  [addon]  \n\t; indented comment\n\tname=N\n   \n",
       {{"name", "N", 6}}},
      {"a byte order mark and CR LF",
       "\xEF\xBB\xBF[addon]\r\nname = N\r\n\r\nversion = 2\r\n",
       {{"name", "N", 2}, {"version", "2", 4}}},
      {"no line break at the end", "[addon]\nlevel = 1", {{"level", "1", 2}}},
      {"quotes keep blanks and go", "[addon]\nname = \"  two blanks  \"\n",
       {{"name", "  two blanks  ", 2}}},
      {"a lone quote is text", "[addon]\nname = \"x\n", {{"name", "\"x", 2}}},
      {"'=', ';' and '#' inside a value are text", "[addon]\nexclude = a=b;c #d\n",
       {{"exclude", "a=b;c #d", 2}}},
      {"an empty value is a value", "[addon]\nlevel =\n", {{"level", "", 2}}},
      {"a value beyond ASCII", "[addon]\nname = Caf\xC3\xA9\n", {{"name", "Caf\xC3\xA9", 2}}},
      {"an empty file", "", {}},
      {"a byte order mark alone", "\xEF\xBB\xBF", {}},
  };
  for (const auto& row : cases) {
    const ProjectFile file = ReadProjectFile(row.text, kFile);
    EXPECT_EQ(Brief(file.settings), row.settings) << row.label;
    // The reader keeps good settings even when it finds bad lines, so matching settings alone
    // would not show that the text was read without a problem.
    EXPECT_TRUE(file.problems.empty()) << row.label;
  }
}

TEST(ReadProjectFile, ProblemsTable) {
  // The end of each unknown-key message, with the keys in the order the reader prints them. A key
  // added there has to be added here, at the same place.
  const std::string keys =
      " (the keys: name, version, kind, folder, codepage, level, out, exclude, publisher, copyright, icon, "
      "sign-command)";
  // Bad lines beside good ones: a row fails if a bad line goes unreported, or if it takes a good
  // setting down with it. A repeated name or level is a problem that leaves the first value
  // standing, while exclude may repeat and keeps both values.
  const struct {
    const char* label;
    // A string literal converts up to its first zero byte, so the UTF-16 row gives its length of 6
    // explicitly; without it the text would end after the bracket.
    std::string text;
    std::vector<std::string> problems;  // after the file's name
    std::vector<Expected> settings;     // kept around them
  } cases[] = {
      {"an unknown key", "[addon]\nauthor = Varnek\nname = N\n",
       {" line 2: unknown key \"author\"" + keys}, {{"name", "N", 3}}},
      {"keys are lower case", "[addon]\nName = N\n", {" line 2: unknown key \"Name\"" + keys}, {}},
      {"a key given twice keeps its first value", "[addon]\nname = a\n\nname = b\n",
       {" line 4: name given twice (first on line 2)"}, {{"name", "a", 2}}},
      {"no '='", "[addon]\nname: N\n", {" line 2: \"name: N\" is not \"key = value\""}, {}},
      {"no key", "[addon]\n = N\n", {" line 2: \"= N\" is not \"key = value\""}, {}},
      {"a section not closed", "[addon\n", {" line 1: \"[addon\" is not \"key = value\""}, {}},
      {"another section, and its keys",
       "[addon]\nname = N\n[build]\nversion = 1\n",
       {" line 3: section [build]: the file has one section, [addon]"}, {{"name", "N", 2}}},
      {"a key before the section", "version = 1\n[addon]\nname = N\n",
       {" line 1: \"version\" before the [addon] section"}, {{"name", "N", 3}}},
      {"the section twice", "[addon]\nname = N\n[addon]\n",
       {" line 3: [addon] again (first on line 1)"}, {{"name", "N", 2}}},
      {"a line in another encoding", "[addon]\nname = Caf\xE9\nversion = 1\n",
       {" line 2: not UTF-8 text"}, {{"version", "1", 3}}},
      {"UTF-16", std::string("\xFF\xFE[\0a\0", 6), {" line 1: UTF-16 text: save the file as UTF-8"}, {}},
      {"line numbers count CR LF lines and the byte order mark not",
       "\xEF\xBB\xBF\r\n; c\r\n[addon]\r\nlevel 5\r\nlevel = 5\r\nlevel = 6\r\n",
       {" line 4: \"level 5\" is not \"key = value\"", " line 6: level given twice (first on line 5)"},
       {{"level", "5", 5}}},
      {"every bad line, each once",
       "name = a\n[addon]\nbogus\nlogo = x.ico\nexclude = a\nexclude = b\n",
       {" line 1: \"name\" before the [addon] section", " line 3: \"bogus\" is not \"key = value\"",
        " line 4: unknown key \"logo\"" + keys},
       {{"exclude", "a", 5}, {"exclude", "b", 6}}},
  };
  for (const auto& row : cases) {
    const ProjectFile file = ReadProjectFile(row.text, kFile);
    std::vector<std::string> expected, problems;
    for (const std::string& problem : row.problems) expected.push_back(kFile + problem);
    // The line number is held twice, in the problem's own field and inside its text. The loop
    // builds the prefix from the field, so the two cannot drift apart unnoticed.
    for (const LineProblem& problem : file.problems) {
      problems.push_back(problem.text);
      const std::string where = kFile + " line " + std::to_string(problem.line) + ": ";
      EXPECT_TRUE(problem.text.starts_with(where)) << problem.text;
    }
    // The lists are compared whole, so a line reported twice or out of order fails as surely as
    // one left out.
    EXPECT_EQ(problems, expected) << row.label;
    EXPECT_EQ(Brief(file.settings), row.settings) << row.label;
  }
}

TEST(MergeSettings, FlagsOverTheFileAndPathsBelowTheFolder) {
  const ProjectFile file = ReadProjectFile(
      "[addon]\nname = From file\nlevel = 5\nout = dist/a.exe\nexclude = *.psd\nexclude = drafts/\n",
      kFile);
  // Flags given once go into options and repeatable ones into lists. Here name clashes with the
  // file, stub comes from the flags alone, and exclude is given on both sides.
  ParsedArgs flags;
  flags.options = {{"name", "From flag"}, {"stub", "s.exe"}};
  flags.lists = {{"exclude", {"*.bak"}}};
  const CreateSettings merged = MergeSettings(flags, file, "add-on");

  EXPECT_EQ(merged.Get("name")->value, "From flag");
  EXPECT_EQ(merged.Get("name")->Label(), "--name");
  EXPECT_EQ(merged.Get("level")->value, "5");
  // A label tells the user where a value came from: the file's name, line and key for a setting of
  // the file, the bare flag for one of the command line.
  EXPECT_EQ(merged.Get("level")->Label(), kFile + " line 3: level");
  EXPECT_EQ(merged.Get("stub")->value, "s.exe");
  EXPECT_FALSE(merged.Get("version").has_value());
  // A relative path of the file is below the add-on folder; a flag's is left as given.
  EXPECT_EQ(merged.Get("out")->value, PathText(fs::path("add-on") / "dist/a.exe"));
  // Holds the file's value that lost to a flag, with its line, so that ProjectFileNotes can still
  // report it. The excludes are absent because lists are joined, not replaced.
  EXPECT_EQ(Brief(merged.overridden), (std::vector<Expected>{{"name", "From file", 2}}));
  // The flags' excludes add to the file's.
  EXPECT_EQ(Brief(merged.List("exclude")),
            (std::vector<Expected>{
                {"exclude", "*.psd", 5}, {"exclude", "drafts/", 6}, {"exclude", "*.bak", 0}}));
  EXPECT_EQ(merged.List("exclude").back().Label(), "--exclude");

  // Now both sides give out. The flag's o.exe is not joined to the add-on folder, as the file's
  // dist/a.exe was above.
  flags.options = {{"out", "o.exe"}};
  EXPECT_EQ(MergeSettings(flags, file, "add-on").Get("out")->value, "o.exe");
  // Built from the current folder because what counts as absolute differs by platform: on Windows
  // a path needs a drive or share name as well as the leading separator.
  const fs::path absolute = fs::current_path() / "x.exe";
  const CreateSettings absolute_out =
      MergeSettings({}, ReadProjectFile("[addon]\nout = " + PathText(absolute) + "\n", kFile), "add-on");
  EXPECT_EQ(absolute_out.Get("out")->value, PathText(absolute)) << "an absolute path stays";
}

TEST(ProjectFileNotes, EachValueOfTheFileByLine) {
  const ProjectFile file =
      ReadProjectFile("[addon]\nexclude = *.psd\nname = N\nlevel = 5\nout = a.exe\n", kFile);
  ParsedArgs flags;
  // The flag's "0" must count as given, not as unset. The version has no line in the file, so it
  // must bring no note.
  flags.options = {{"level", "0"}, {"version", "1"}};
  const std::vector<std::string> expected = {
      "exclude \"*.psd\" from " + kFile + " line 2",
      "name \"N\" from " + kFile + " line 3",
      "level \"5\" from " + kFile + " line 4, in its place \"0\" from --level",
      "out \"" + PathText(fs::path("d") / "a.exe") + "\" from " + kFile + " line 5",
  };
  EXPECT_EQ(ProjectFileNotes(MergeSettings(flags, file, "d")), expected);
  EXPECT_EQ(ProjectFileNotes(MergeSettings(flags, {}, "d")), std::vector<std::string>{});
}

// create's usual values as flags, without those named in `without`, plus `extra`.
Args CreateFlags(const std::vector<std::string>& without = {}, const Args& extra = {}) {
  const std::vector<std::pair<std::string, std::string>> usual = {
      {"stub", "s.exe"}, {"name", "N"},       {"version", "1.2"},
      {"kind", "add"},   {"folder", "free"}, {"out", "o.exe"}};
  // The extra arguments go in front of the usual ones, so an extra folder is read before "dir". To
  // replace a usual value, name its key in `without`, or its flag would stand on the command line
  // twice.
  Args args = extra;
  for (const auto& [key, value] : usual) {
    if (std::find(without.begin(), without.end(), key) != without.end()) continue;
    args.insert(args.end(), {"--" + key, value});
  }
  args.push_back("dir");
  return args;
}

// The add-on folder's project file, holding `text`; the files asked for go to `asked`.
ProjectFileSource FileHolding(const std::string& text, std::vector<fs::path>* asked = nullptr) {
  // The function holds its own copy of the text but just a copy of the pointer, so the vector
  // behind `asked` must outlive it.
  return [=](const fs::path& file) -> std::optional<std::string> {
    if (asked) asked->push_back(file);
    return text;
  };
}

// The cases below pass "dir" as the add-on folder, so a message about the file begins with this
// quoted path.
const std::string kDirFile = QuotedPath(fs::path("dir") / kProjectFileName);

TEST(ParseCreateOptionsWithFile, TheFilesValuesAreTheFlags) {
  const std::string text =
      "[addon]\nname = Caf\xC3\xA9\nversion = 2.0\nkind = element\nfolder = free\\sub\ncodepage = 1252\n"
      "level = 3\nout = ../dist/a.exe\nexclude = *.psd\nexclude = drafts/\n";
  std::vector<fs::path> asked;
  // The stub comes as a flag in both calls, since it is not among the file's keys.
  const CreateOptions from_file =
      ParseCreateOptions({"--stub", "s.exe", "--exclude", "*.bak", "dir"}, FileHolding(text, &asked));
  const CreateOptions from_flags = ParseCreateOptions(
      {"--stub", "s.exe", "--name", "Caf\xC3\xA9", "--version", "2.0", "--kind", "element",
       "--folder", "free\\sub", "--codepage", "1252", "--level", "3",
       "--out", PathText(fs::path("dir") / "../dist/a.exe"),
       "--exclude", "*.psd", "--exclude", "drafts/", "--exclude", "*.bak", "dir"});
  // The file is asked for once, in the add-on folder. Its name is spelled out here, so a change to
  // the constant is noticed.
  EXPECT_EQ(asked, std::vector<fs::path>{fs::path("dir") / "addon-pack.ini"});
  // In the file é is the two bytes C3 A9; in code page 1252 it is the single byte E9. The codepage
  // line stands below the name, so the name can't be converted before the whole file is read.
  EXPECT_EQ(from_file.trailer.Name, "Caf\xE9");
  EXPECT_EQ(from_file.trailer.Name, from_flags.trailer.Name);
  EXPECT_EQ(from_file.trailer.Version, from_flags.trailer.Version);
  EXPECT_EQ(from_file.trailer.Kind, from_flags.trailer.Kind);
  EXPECT_EQ(from_file.trailer.Folder, from_flags.trailer.Folder);
  EXPECT_EQ(from_file.encoding.code_page(), from_flags.encoding.code_page());
  EXPECT_EQ(from_file.level, 3);
  EXPECT_EQ(from_file.out, from_flags.out);
  EXPECT_EQ(from_file.dir, from_flags.dir);
  // Stops the test here if the count is wrong, because the loop and the labels below index three
  // elements.
  ASSERT_EQ(from_file.excludes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(from_file.excludes[i].pattern, from_flags.excludes[i].pattern);
  }
  EXPECT_EQ(from_file.excludes[0].label, kDirFile + " line 9: exclude");
  EXPECT_EQ(from_file.excludes[2].label, "--exclude");
  EXPECT_TRUE(from_file.file_problems.empty());
  EXPECT_EQ(from_file.file_notes.size(), 9u);
  EXPECT_TRUE(from_flags.file_notes.empty());
}

TEST(ParseCreateOptionsWithFile, FlagsWinAndNoFileIsNoChange) {
  const std::string text = "[addon]\nname = F\nlevel = 5\nout = f.exe\n";
  const CreateOptions o = ParseCreateOptions(CreateFlags({}, {"--level", "1"}), FileHolding(text));
  EXPECT_EQ(o.trailer.Name, "N");
  EXPECT_EQ(o.level, 1);
  EXPECT_EQ(o.out, "o.exe");

  // An empty optional stands for a folder without a project file, which is not the same as a file
  // with empty text.
  const ProjectFileSource none = [](const fs::path&) { return std::nullopt; };
  const CreateOptions plain = ParseCreateOptions(CreateFlags(), none);
  EXPECT_EQ(plain.trailer.Name, "N");
  // With neither a flag nor a file to set it, the level is 9.
  EXPECT_EQ(plain.level, 9);
  // Without a project file a missing value is refused as a plain usage error about the flag. With
  // one, it joins the list of problems, as MissingValuesListedWithTheFilesProblems shows.
  EXPECT_EQ(Refusal([&] { ParseCreateOptions(CreateFlags({"version"}), none); }), "missing --version");
  // Without one add-on folder there is no file to ask for, and the command line is wrong.
  std::vector<fs::path> asked;
  // "dir2" comes first and is taken as the folder, so the refusal names the second one, "dir".
  EXPECT_EQ(Refusal([&] { ParseCreateOptions(CreateFlags({}, {"dir2"}), FileHolding(text, &asked)); }),
            "unexpected argument \"dir\"");
  EXPECT_TRUE(asked.empty());
}

// A value of the file is refused by the rule of its flag, in the same words, but as a
// problem naming the file and the line, to be listed with the others.
TEST(ParseCreateOptionsWithFile, RefusedValuesInTheFlagsWords) {
  const struct {
    const char* key;
    std::string value;
  } cases[] = {
      {"level", "x"},         {"level", "10"},           {"codepage", "1"},
      {"codepage", "65001"},  {"folder", "a\\..\\b"},    {"folder", "sub\\"},
      {"name", std::string(256, 'n')}, {"kind", std::string(300, 'k')}, {"exclude", ""},
      {"exclude", "/"},
  };
  for (const auto& row : cases) {
    // Flag and value are joined in one argument, so that the empty exclude still reaches its flag.
    const Args flag = {"--" + std::string(row.key) + "=" + row.value};
    // The expected words are taken from the flag's own refusal instead of being written out, so
    // rewording a rule needs no change here.
    const std::string flag_error = Refusal([&] { ParseCreateOptions(CreateFlags({row.key}, flag)); });
    ASSERT_TRUE(flag_error.starts_with("--" + std::string(row.key))) << flag_error;
    const std::string text = "[addon]\n; the value\n" + std::string(row.key) + " = " + row.value + "\n";
    // The key is left out of the flags, since a flag would win and hide the file's value. The call
    // returns instead of throwing, so a refused name, kind or folder is not also reported as
    // missing.
    const CreateOptions o = ParseCreateOptions(CreateFlags({row.key}), FileHolding(text));
    EXPECT_EQ(o.file_problems, std::vector<std::string>{kDirFile + " line 3: " + flag_error.substr(2)})
        << row.key << " " << row.value;
  }
  // A character refused goes with the others, for the one code page hint.
  const CreateOptions o =
      ParseCreateOptions(CreateFlags({"name"}), FileHolding("[addon]\nname = Caf\xC3\xA9\n"));
  EXPECT_EQ(o.refused_texts, std::vector<std::string>{kDirFile + " line 2: name \"Caf\xC3\xA9\" holds "
                                                      "'\xC3\xA9' (U+00E9), which is not ASCII"});
}

// What create needs and neither gives is listed after the file's own problems, which go
// by line, whether the line or its value is refused.
TEST(ParseCreateOptionsWithFile, MissingValuesListedWithTheFilesProblems) {
  const std::string text = "[addon]\nlevel = x\nname = N\nversion: 1\nkind = add\n";
  try {
    ParseCreateOptions({"--stub", "s.exe", "dir"}, FileHolding(text));
    FAIL() << "accepted";
  } catch (const ChecksFailed& e) {
    const std::vector<std::string> expected = {
        kDirFile + " line 2: level \"x\" is not a digit 0-9",
        kDirFile + " line 4: \"version: 1\" is not \"key = value\"",
        "no version: give --version or version = ... in " + kDirFile,
        "no folder: give --folder or folder = ... in " + kDirFile,
        "no out: give --out or out = ... in " + kDirFile,
    };
    EXPECT_EQ(e.problems(), expected);
  }
}

TEST(ExcludeRules, TheProjectFileInTheFolderOnly) {
  ExcludeRules defaults;  // as create makes them: ignoring case in both builds
  for (const std::string& pattern : kDefaultExcludes) defaults.Add(pattern, true);
  EXPECT_TRUE(defaults.Excludes("addon-pack.ini", false));
  EXPECT_TRUE(defaults.Excludes("ADDON-PACK.INI", false));
  // The pattern holds for the top of the add-on folder alone, so a file of that name deeper down
  // is packed like other content.
  EXPECT_FALSE(defaults.Excludes("sub/addon-pack.ini", false));
  // The whole name has to match; a name that merely begins with it stays in.
  EXPECT_FALSE(defaults.Excludes("addon-pack.ini.txt", false));
}

}  // namespace
}  // namespace addon::pack
