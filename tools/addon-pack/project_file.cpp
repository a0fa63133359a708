// Reading addon-pack.ini line by line, and laying the command line over what it holds.
#include "tools/addon-pack/project_file.h"

#include <algorithm>

#include "package/file_io.h"
#include "text/message_text.h"
#include "text/text.h"

namespace addon::pack {

// Parses the project file's bytes into settings and problems, lays the command line's options over
// them, and words notes on where values came from. ReadProjectFile feeds a LineReader one line at
// a time; the reader remembers the section and the first line of each key, so lines must come in
// order, and it collects problems instead of stopping at the first. MergeSettings takes the
// settings, and ProjectFileNotes works from its result. This table decides which keys are
// accepted, which may repeat and which values are paths.
const std::vector<ProjectKey> kProjectKeys = {
    {.name = "name"},     {.name = "version"}, {.name = "kind"},
    {.name = "folder"},   {.name = "codepage"}, {.name = "level"},
    {.name = "out", .path = true}, {.name = "exclude", .repeatable = true},
    {.name = "publisher"}, {.name = "copyright"}, {.name = "icon", .path = true},
    {.name = "sign-command"},
};

namespace {

constexpr std::string_view kSection = "addon";

// Matches the name exactly, case included; null for an unknown key. The pointer leads into the
// constant table, so it stays good after the call.
const ProjectKey* FindKey(std::string_view name) {
  const auto it = std::find_if(kProjectKeys.begin(), kProjectKeys.end(),
                               [&](const ProjectKey& key) { return name == key.name; });
  return it == kProjectKeys.end() ? nullptr : &*it;
}

std::string KeyNames() {
  std::string names;
  for (const ProjectKey& key : kProjectKeys) names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}

// Where a setting came from, as messages say it: the flag, or the file and the line.
std::string Source(const Setting& s) {
  return s.file.empty() ? "--" + s.key : s.file + " line " + std::to_string(s.line);
}

// The file's lines in order, each judged by the section it is in.
class LineReader {
 public:
  // Keeps a reference to the file's name, which must outlive the reader.
  explicit LineReader(const std::string& file) : file_(file) {}

  void Read(std::string_view line, int number) {
    // Checked before comments are recognised, so a comment with broken bytes is a problem too.
    if (!DecodeUtf8(line)) return Problem(number, "not UTF-8 text");
    line = ProjectTextTrimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    // A lone "[" does not end in ']', so the line has at least two characters here and the length
    // cannot wrap.
    if (line.front() == '[' && line.back() == ']') return Section(line.substr(1, line.size() - 2), number);
    // The first '=' splits the line: "sign-command = a=b" has the value "a=b". Without one, the
    // key below is the whole line and the next test refuses it.
    const std::size_t equals = line.find('=');
    const std::string_view key = ProjectTextTrimmed(line.substr(0, equals));
    if (equals == std::string_view::npos || key.empty()) {
      return Problem(number, QuotedForMessage(line) + " is not \"key = value\"");
    }
    // Trimmed before unquoted, so the blanks outside the quotes go and those inside stay.
    KeyValue(key, ProjectValueUnquoted(ProjectTextTrimmed(line.substr(equals + 1))), number);
  }

  void Problem(int number, const std::string& text) {
    result_.problems.push_back({number, file_ + " line " + std::to_string(number) + ": " + text});
  }

  // Moves the result out, so it is callable only on an rvalue and is the reader's last use.
  ProjectFile Result() && { return std::move(result_); }

 private:
  enum class In { kNoSection, kAddon, kOther };

  void Section(std::string_view name, int number) {
    if (name != kSection) {
      Problem(number, "section [" + EscapedForTerminal(name) + "]: the file has one section, [addon]");
      in_ = In::kOther;
    } else if (addon_line_ != 0) {
      // The current section stays as it was: keys after a repeated heading are still read if
      // [addon] was open, and still skipped if another section came between.
      Problem(number, "[addon] again (first on line " + std::to_string(addon_line_) + ")");
    } else {
      addon_line_ = number;
      in_ = In::kAddon;
    }
  }

  void KeyValue(std::string_view key, std::string_view value, int number) {
    const std::string quoted_key = QuotedForMessage(key);
    // The keys of another section were refused with its heading.
    if (in_ == In::kOther) return;
    if (in_ == In::kNoSection) return Problem(number, quoted_key + " before the [addon] section");
    const ProjectKey* known = FindKey(key);
    if (!known) return Problem(number, "unknown key " + quoted_key + " (the keys: " + KeyNames() + ")");
    // try_emplace leaves an earlier entry alone, so the message gives the first line, and the
    // early return keeps the first value.
    const auto [first, added] = first_lines_.try_emplace(known->name, number);
    if (!added && !known->repeatable) {
      return Problem(number, std::string(known->name) + " given twice (first on line " +
                                 std::to_string(first->second) + ")");
    }
    result_.settings.push_back({known->name, std::string(value), file_, number});
  }

  const std::string& file_;
  In in_ = In::kNoSection;
  int addon_line_ = 0;
  std::map<std::string, int> first_lines_;  // of each key
  ProjectFile result_;
};

bool IsUtf16(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::string JoinedTo(const std::filesystem::path& dir, const std::string& path) {
  // An empty value stays empty; joined, it would turn into the add-on folder itself. An absolute
  // path replaces the folder, as operator/ does.
  return path.empty() ? path : PathText(dir / PathFromText(path));
}

}  // namespace

std::string_view ProjectTextTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For " ab " the first is 1 and the last 2, giving length 2. A character that is no blank exists
  // here, so the second search finds one.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Quotes keep a value's blanks at either end, which would otherwise not count.
std::string_view ProjectValueUnquoted(std::string_view value) {
  // The size test matters for a single '"', which is both first and last: its length less 2 would
  // wrap.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Setting::Label() const {
  return file.empty() ? "--" + key : file + " line " + std::to_string(line) + ": " + key;
}

ProjectFile ReadProjectFile(std::string_view bytes, const std::string& file) {
  LineReader reader(file);
  // One message stands for the whole file, and no line is read.
  if (IsUtf16(bytes)) {
    reader.Problem(1, "UTF-16 text: save the file as UTF-8");
    return std::move(reader).Result();
  }
  if (bytes.starts_with(kProjectFileByteOrderMark)) bytes.remove_prefix(kProjectFileByteOrderMark.size());
  int number = 0;
  while (!bytes.empty()) {
    // A last line without a line end runs to the end of the bytes. The same clamp when the line is
    // removed below keeps end + 1 from passing the end.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Blank lines and comments are counted too, so numbers match an editor's.
    reader.Read(line, ++number);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return std::move(reader).Result();
}

std::optional<Setting> CreateSettings::Get(const std::string& key) const {
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::vector<Setting> CreateSettings::List(const std::string& key) const {
  const auto it = lists.find(key);
  return it == lists.end() ? std::vector<Setting>{} : it->second;
}

CreateSettings MergeSettings(const ParsedArgs& flags, const ProjectFile& file,
                             const std::filesystem::path& dir) {
  CreateSettings merged;
  for (Setting setting : file.settings) {
    // Dereferenced without a test: the settings must hold only keys of the table, as those from
    // ReadProjectFile do.
    const ProjectKey& key = *FindKey(setting.key);
    if (key.path) setting.value = JoinedTo(dir, setting.value);
    if (key.repeatable) {
      merged.lists[setting.key].push_back(std::move(setting));
    } else {
      merged.values[setting.key] = std::move(setting);
    }
  }
  // Values from flags are taken as given; only the file's paths were joined to the folder.
  for (const auto& [key, value] : flags.options) {
    Setting flag{key, value, "", 0};
    const auto [it, added] = merged.values.try_emplace(key, flag);
    if (!added) {
      // The file's setting is saved before the flag's takes its place, since the notes need both.
      merged.overridden.push_back(it->second);
      it->second = std::move(flag);
    }
  }
  for (const auto& [key, values] : flags.lists) {
    for (const std::string& value : values) merged.lists[key].push_back({key, value, "", 0});
  }
  return merged;
}

std::vector<std::string> ProjectFileNotes(const CreateSettings& settings) {
  std::vector<std::pair<int, std::string>> notes;  // by line
  const auto note = [&](const Setting& s, const std::string& text) {
    // An empty file marks a flag's value, which the notes leave out unless it replaced one of the
    // file's.
    if (s.file.empty()) return;
    notes.emplace_back(s.line, s.key + " " + QuotedForMessage(s.value) + " from " + Source(s) + text);
  };
  for (const auto& [key, setting] : settings.values) note(setting, "");
  for (const auto& [key, list] : settings.lists) {
    for (const Setting& setting : list) note(setting, "");
  }
  for (const Setting& replaced : settings.overridden) {
    // The key is present: MergeSettings records an overridden setting only while putting the
    // flag's in its place.
    const Setting& flag = settings.values.at(replaced.key);
    note(replaced, ", in its place " + QuotedForMessage(flag.value) + " from " + Source(flag));
  }
  // The maps gave the notes in key order, with the replaced values last; this puts them in the
  // order of the file's lines.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (auto& [line, text] : notes) lines.push_back(std::move(text));
  return lines;
}

}  // namespace addon::pack
