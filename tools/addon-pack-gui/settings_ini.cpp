// Reading and writing the remembered forms' INI text.
#include "tools/addon-pack-gui/settings_ini.h"

#include <algorithm>

#include "text/text.h"
#include "tools/addon-pack/name_encoding.h"

namespace addon::gui {
namespace {

// Turns the remembered forms into INI text and back, and keeps them in order of use. Parse cuts
// the text into lines, starts a form at the header of each folder not seen before and lets
// SetValue fill it; Text writes the sections back in the order of forms_. Find, Remember and Parse
// compare folders through FolderKey, so one folder has at most one form. The front of forms_ is
// the most recent, which is why cutting the list to kMaxRememberedFolders drops the oldest.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The key two spellings of one Windows folder share.
std::string FolderKey(std::string_view folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  std::string key(folder);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

std::optional<int> LevelValue(std::string_view value) {
  // The length is tested first, so an empty value is never indexed, and "10" is refused rather
  // than read as 1.
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') return std::nullopt;
  return value[0] - '0';
}

std::optional<unsigned> CodePageValue(std::string_view value) {
  for (const unsigned code_page : pack::kPreferredCodePages) {
    // Compared as text, so a leading zero does not match and no number can overflow.
    if (value == std::to_string(code_page)) return code_page;
  }
  return std::nullopt;
}

// Sets one key of `form`; an unknown key or a value that does not fit changes nothing.
void SetValue(PackForm& form, std::string_view key, std::string_view value) {
  if (key == "name") form.name = value;
  if (key == "version") form.version = value;
  if (key == "kind") form.kind = value;
  if (key == "folder") form.install_folder = value;
  if (key == "output") form.output = value;
  if (key == "level") form.level = LevelValue(value).value_or(form.level);
  if (key == "codepage") form.code_page = CodePageValue(value);
  if (key == "publisher") form.publisher = value;
  if (key == "copyright") form.copyright = value;
  if (key == "icon") form.icon = value;
  if (key == "sign-command") form.sign_command = value;
}

// A value is one line; the window's edit controls give no line breaks, but a form could.
bool Writable(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

RememberedForms RememberedForms::Parse(std::string_view ini) {
  if (ini.starts_with("\xEF\xBB\xBF")) ini.remove_prefix(3);  // as Notepad may save it
  RememberedForms remembered;
  PackForm* current = nullptr;
  while (!ini.empty()) {
    // On a last line without a line break find gives npos; the two min calls then keep both cuts
    // within the text.
    const std::size_t end = std::min(ini.find('\n'), ini.size());
    const std::string_view line = Trimmed(ini.substr(0, end));
    ini.remove_prefix(std::min(end + 1, ini.size()));
    if (!DecodeUtf8(line) || line.empty() || line.front() == ';') continue;
    // The folder may hold ']' itself: the section's name ends at the line's last one.
    if (line.front() == '[') {
      const std::string_view folder = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
      current = nullptr;
      // A repeated folder keeps its first section: current stays null, so the later section's
      // lines are skipped.
      if (folder.empty() || remembered.Find(folder)) continue;
      current = &remembered.forms_.emplace_back();
      current->folder = folder;
      continue;
    }
    // The first '=' splits the line, so a value may hold further ones.
    const std::size_t equals = line.find('=');
    if (current && equals != std::string_view::npos) {
      SetValue(*current, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
    }
  }
  if (remembered.forms_.size() > kMaxRememberedFolders) remembered.forms_.resize(kMaxRememberedFolders);
  return remembered;
}

std::string RememberedForms::Text() const {
  std::string text;
  for (const PackForm& f : forms_) {
    if (!Writable(f.folder) || f.folder.empty()) continue;
    text += "[" + f.folder + "]\n";
    // A form without a code page gets an empty "codepage=", which CodePageValue reads back as
    // nullopt.
    const std::pair<const char*, std::string> values[] = {
        {"name", f.name}, {"version", f.version}, {"kind", f.kind}, {"folder", f.install_folder},
        {"codepage", f.code_page ? std::to_string(*f.code_page) : ""},
        {"level", std::to_string(f.level)}, {"output", f.output},
        {"publisher", f.publisher}, {"copyright", f.copyright}, {"icon", f.icon},
        {"sign-command", f.sign_command}};
    for (const auto& [key, value] : values) {
      // Parse would take what follows a line break for a line of its own, so such a value is left
      // out and the section's other keys stay.
      if (Writable(value)) text += std::string(key) + "=" + value + "\n";
    }
    text += "\n";
  }
  return text;
}

std::optional<PackForm> RememberedForms::Find(std::string_view folder) const {
  const std::string key = FolderKey(folder);
  for (const PackForm& f : forms_) {
    if (FolderKey(f.folder) == key) return f;
  }
  return std::nullopt;
}

void RememberedForms::Remember(const PackForm& form) {
  const std::string key = FolderKey(form.folder);
  std::erase_if(forms_, [&](const PackForm& f) { return FolderKey(f.folder) == key; });
  forms_.insert(forms_.begin(), form);
  if (forms_.size() > kMaxRememberedFolders) forms_.resize(kMaxRememberedFolders);
}

void RememberedForms::RememberBuilt(PackForm form, bool written) {
  if (!written) {
    // Looked up before Remember, which erases the folder's earlier form and its output with it.
    const std::optional<PackForm> before = Find(form.folder);
    form.output = before ? before->output : "";
  }
  Remember(form);
}

}  // namespace addon::gui
