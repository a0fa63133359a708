// The form from addon-pack.ini, and addon-pack.ini from the form, line by line.
#include "tools/addon-pack-gui/project_form.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include "package/code_page.h"
#include "package/file_io.h"
#include "tools/addon-pack/create_steps.h"
#include "tools/addon-pack/project_file.h"

namespace addon::gui {
namespace {

using pack::kProjectFileByteOrderMark;
constexpr auto Trimmed = pack::ProjectTextTrimmed;
constexpr auto Unquoted = pack::ProjectValueUnquoted;

// A value as a line holds it: in quotes when the reader would otherwise lose its blanks at
// either end or quotes around it.
std::string Quoted(const std::string& value) {
  const bool quote = Trimmed(value) != value || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
  return quote ? "\"" + value + "\"" : value;
}

bool IsAbsolute(std::string_view path) {
  return path.starts_with('/') || path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
}

// A relative path of the file, joined to the add-on folder with the folder's separator.
std::string Joined(const std::string& folder, const std::string& path) {
  if (path.empty() || IsAbsolute(path) || folder.empty()) return path;
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  const bool ends = folder.back() == '\\' || folder.back() == '/';
  return folder + (ends ? "" : std::string(1, separator)) + path;
}

std::optional<unsigned> Number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The form's value of each of its keys, as the file would hold it once read (out joined);
// nullopt for a key the form leaves at create's default or empty.
std::map<std::string, std::optional<std::string>> FormValues(const PackForm& form) {
  const auto text = [](const std::string& value) { return value.empty() ? std::nullopt : std::optional(value); };
  return {
      {"name", text(form.name)},
      {"version", text(form.version)},
      {"kind", text(form.kind)},
      {"folder", text(form.install_folder)},
      {"codepage", form.code_page ? std::optional(std::to_string(*form.code_page)) : std::nullopt},
      {"level", form.level == 9 ? std::nullopt : std::optional(std::to_string(form.level))},
      {"out", text(form.output)},
      {"publisher", text(form.publisher)},
      {"copyright", text(form.copyright)},
      {"icon", text(form.icon)},
      {"sign-command", text(form.sign_command)},
  };
}

// The form's keys in the order new lines are added.
constexpr const char* kFormKeys[] = {"name",      "version",   "kind", "folder",      "codepage", "level",
                                     "out",       "publisher", "copyright", "icon", "sign-command"};

// The keys whose line goes when the form leaves them at create's default: an empty value
// would be a different one (an empty sign-command or icon is refused).
bool GoesWhenEmptied(std::string_view key) {
  for (const std::string_view k : {"codepage", "level", "publisher", "copyright", "icon", "sign-command"})
    if (key == k) return true;
  return false;
}

struct Line {
  std::string text;  // without its line end
  bool crlf = false;
};

std::vector<Line> Lines(std::string_view bytes) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view text = bytes.substr(0, end);
    const bool crlf = text.ends_with('\r');
    if (crlf) text.remove_suffix(1);
    lines.push_back({std::string(text), crlf});
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return lines;
}

// The key of a "key = value" line, and its value as read; nullopt for anything else.
std::optional<std::pair<std::string, std::string>> KeyValue(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(Trimmed(line.substr(0, equals))), std::string(Unquoted(Trimmed(line.substr(equals + 1))))};
}

bool IsSection(std::string_view line) {
  line = Trimmed(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

}  // namespace

std::optional<PackForm> FormFromProjectFile(std::string_view bytes, const PackForm& base,
                                            std::vector<std::string>* problems) {
  const pack::ProjectFile file = pack::ReadProjectFile(bytes, pack::kProjectFileName);
  std::vector<std::string> found;
  for (const pack::LineProblem& problem : file.problems) found.push_back(problem.text);
  PackForm form = base;
  for (const pack::Setting& s : file.settings) {
    const std::string where = std::string(pack::kProjectFileName) + " line " + std::to_string(s.line) + ": ";
    if (s.key == "name") form.name = s.value;
    else if (s.key == "version") form.version = s.value;
    else if (s.key == "kind") form.kind = s.value;
    else if (s.key == "folder") form.install_folder = s.value;
    else if (s.key == "out") form.output = Joined(form.folder, s.value);
    else if (s.key == "icon") form.icon = Joined(form.folder, s.value);
    else if (s.key == "publisher") form.publisher = s.value;
    else if (s.key == "copyright") form.copyright = s.value;
    else if (s.key == "sign-command") form.sign_command = s.value;
    else if (s.key == "level") {
      const auto level = Number(s.value);
      if (level && *level <= 9) form.level = static_cast<int>(*level);
      else found.push_back(where + "level " + s.value + " is not 0-9");
    } else if (s.key == "codepage") {
      const auto code_page = Number(s.value);
      if (code_page && IsAnsiCodePage(*code_page)) form.code_page = *code_page;
      else found.push_back(where + "code page " + s.value + " is not one the installer reads");
    }
  }
  if (problems) *problems = found;
  if (!found.empty()) return std::nullopt;
  return form;
}

std::string ProjectFileText(std::string_view existing, const PackForm& form) {
  const bool bom = existing.starts_with(kProjectFileByteOrderMark);
  if (bom) existing.remove_prefix(kProjectFileByteOrderMark.size());
  // CR LF unless the file's lines end in LF alone, as Notepad writes.
  const bool crlf = existing.find('\n') == std::string_view::npos || existing.find("\r\n") != std::string_view::npos;
  const bool ends_in_newline = existing.empty() || existing.ends_with('\n');
  std::vector<Line> lines = Lines(existing);
  std::map<std::string, std::optional<std::string>> wanted = FormValues(form);

  std::vector<Line> out;
  bool in_addon = false;
  std::optional<std::size_t> section_end;  // where new keys go: after the section's last line
  for (const Line& line : lines) {
    if (IsSection(line.text)) {
      in_addon = Trimmed(line.text) == "[addon]" && !section_end;
      out.push_back(line);
      if (in_addon) section_end = out.size();
      continue;
    }
    const auto key_value = in_addon ? KeyValue(line.text) : std::nullopt;
    const auto it = key_value ? wanted.find(key_value->first) : wanted.end();
    if (it == wanted.end()) {
      out.push_back(line);
    } else if (it->second) {
      const bool path = key_value->first == "out" || key_value->first == "icon";
      const std::string& file_value = path ? Joined(form.folder, key_value->second) : key_value->second;
      out.push_back(file_value == *it->second ? line : Line{it->first + " = " + Quoted(*it->second), line.crlf});
      wanted.erase(it);  // a key given again after this loses its line
    } else if (GoesWhenEmptied(key_value->first)) {
      wanted.erase(it);  // back to create's default: the line goes
    } else {
      out.push_back({it->first + " = ", line.crlf});  // emptied in the form
      wanted.erase(it);
    }
    if (in_addon && !Trimmed(line.text).empty()) section_end = out.size();
  }
  // Every line ends in a line end, the last one of a file that had none too, in the file's kind.
  if (!ends_in_newline && !out.empty()) out.back().crlf = crlf;
  if (!section_end) {
    if (!out.empty() && !Trimmed(out.back().text).empty()) out.push_back({"", crlf});
    out.push_back({"[addon]", crlf});
    section_end = out.size();
  }
  std::vector<Line> added;
  for (const char* key : kFormKeys)
    if (const auto it = wanted.find(key); it != wanted.end() && it->second)
      added.push_back({std::string(key) + " = " + Quoted(*it->second), crlf});
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(*section_end), added.begin(), added.end());

  std::string text(bom ? kProjectFileByteOrderMark : "");
  for (const Line& line : out) text += line.text + (line.crlf ? "\r\n" : "\n");
  return text;
}

std::optional<std::string> ReadProjectFileOf(const std::string& folder) {
  return pack::ReadProjectFileBytes(PathFromText(folder) / pack::kProjectFileName);
}

std::filesystem::path SaveProjectFile(const PackForm& form) {
  std::error_code error;
  if (form.folder.empty() || !std::filesystem::is_directory(PathFromText(form.folder), error))
    throw std::runtime_error("choose the add-on folder first");
  const std::filesystem::path file = PathFromText(form.folder) / pack::kProjectFileName;
  const std::string text = ProjectFileText(ReadProjectFileOf(form.folder).value_or(""), form);
  // Written beside it and renamed over it once complete, so a failed write keeps the old file.
  std::filesystem::path saving = file;
  saving += ".saving";
  std::ofstream out(saving, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) std::filesystem::rename(saving, file, error);
  if (!out || error) {
    std::filesystem::remove(saving, error);
    throw std::runtime_error("cannot write " + QuotedPath(file));
  }
  return file;
}

}  // namespace addon::gui
