// addon-pack.ini, the project file: create's options kept with an add-on's sources, so that a
// build repeats no long command line. Read here from its bytes (the caller reads the file)
// and laid under the command line, whose values win over the file's. Touches no file.
//
//   ; a comment: a whole line beginning with ';' or '#' (elsewhere they are text)
//   [addon]
//   name = My add-on
//   version = 1.2
//   out = ../My add-on.exe
//   exclude = *.psd
//   exclude = drafts/
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack/options.h"

namespace addon::pack {

// The project file's name in the add-on folder.
inline constexpr char kProjectFileName[] = "addon-pack.ini";

// The byte order mark a project file may begin with.
inline constexpr std::string_view kProjectFileByteOrderMark = "\xEF\xBB\xBF";

// How the reader takes a line's parts, which whoever writes the file back keeps to: blanks
// (spaces and tabs) around a key, a value or a line do not count, and a value in double
// quotes keeps its blanks (the quotes go).
std::string_view ProjectTextTrimmed(std::string_view text);
std::string_view ProjectValueUnquoted(std::string_view value);

// A key of the project file: the create option of the same name it gives a value to.
struct ProjectKey {
  const char* name;
  bool repeatable = false;  // each line adds a value, as the option given again does
  bool path = false;        // a path: a relative one is relative to the add-on folder
};

// Every key the file may hold, in the order the help names them. A new option of create
// becomes a key here, and is read with the others where create reads its options.
extern const std::vector<ProjectKey> kProjectKeys;

// One option's value and where it came from.
struct Setting {
  std::string key;    // the option's name without "--"
  std::string value;  // a path of the file already joined to the add-on folder
  std::string file;   // the project file, quoted as messages name it; empty: a flag's value
  int line = 0;       // its line in the project file

  // How messages name it: "--level", or `"d/addon-pack.ini" line 4: level`.
  std::string Label() const;
};

// A problem of one line of the project file.
struct LineProblem {
  int line;
  std::string text;  // naming the file and the line
};

// What a project file holds.
struct ProjectFile {
  std::vector<Setting> settings;      // its "key = value" lines, in order, keys checked
  std::vector<LineProblem> problems;  // in the order of the lines
};

// Reads the bytes of a project file: UTF-8, a byte order mark allowed, lines ending in LF or
// CR LF. Blanks around keys and values do not count; a value in double quotes keeps its
// blanks (the quotes go). Problems: a line that is not UTF-8, not a comment, a section or
// "key = value"; a section other than [addon], or a key before it; an unknown key; a key
// but exclude given twice (its first value stays). `file` names the file in messages (a
// quoted path). The values themselves are checked where the options are.
ProjectFile ReadProjectFile(std::string_view bytes, const std::string& file);

// create's values: the command line's over the project file's.
struct CreateSettings {
  std::map<std::string, Setting> values;              // options given once
  std::map<std::string, std::vector<Setting>> lists;  // repeatable: the file's, then the flags'
  std::vector<Setting> overridden;                    // the file's values a flag replaced

  std::optional<Setting> Get(const std::string& key) const;
  std::vector<Setting> List(const std::string& key) const;
};

// `flags` over `file`: a flag's value replaces the file's, a repeatable option's values add
// to the file's. A relative path of the file is joined to `dir`, the add-on folder.
CreateSettings MergeSettings(const ParsedArgs& flags, const ProjectFile& file,
                             const std::filesystem::path& dir);

// What -v and --dry-run say of the file: one line per value it gave, and per value of it a
// flag replaced.
std::vector<std::string> ProjectFileNotes(const CreateSettings& settings);

}  // namespace addon::pack
