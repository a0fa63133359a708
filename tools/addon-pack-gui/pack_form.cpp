// Proposals and arguments of the packer's window.
#include "tools/addon-pack-gui/pack_form.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <system_error>

#include "package/code_page.h"
#include "package/file_io.h"
#include "package/names.h"
#include "tools/addon-pack/name_encoding.h"

namespace addon::gui {
namespace fs = std::filesystem;
namespace {

// The path without separators at its end, but for a root's own ("C:\", "/").
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsSeparator(path.back()) && !(path.size() == 3 && path[1] == ':')) {
    path.remove_suffix(1);
  }
  return path;
}

}  // namespace

std::string LastLevel(std::string_view path) {
  path = WithoutTrailingSeparators(path);
  const std::size_t cut = path.find_last_of("\\/");
  const std::string_view level = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (level.size() == 2 && level[1] == ':') return "";  // a drive
  return std::string(level);
}

std::string ParentOf(std::string_view path) {
  path = WithoutTrailingSeparators(path);
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return "";
  // The root keeps its separator: "C:\clip" is in "C:\".
  const bool root = cut == 0 || (cut == 2 && path[1] == ':');
  return std::string(path.substr(0, root ? cut + 1 : cut));
}

std::string ProposedInstallFolder(std::string_view folder_name) {
  std::string folder;
  for (const char c : folder_name) {
    const bool refused = static_cast<unsigned char>(c) < 0x20 || std::strchr("|:<>\"?*\\/", c) != nullptr;
    folder += refused ? '-' : c;
  }
  // Windows drops a trailing dot or blank, so the rule refuses them; a leading blank only
  // looks odd.
  while (!folder.empty() && (folder.back() == '.' || folder.back() == ' ')) folder.pop_back();
  const std::size_t first = folder.find_first_not_of(' ');
  folder.erase(0, first == std::string::npos ? folder.size() : first);
  if (folder.empty() || FolderProblem(folder)) return "addon";
  return folder;
}

std::string ProposedOutput(std::string_view addon_folder) {
  const std::string parent = ParentOf(addon_folder);
  std::string name = LastLevel(addon_folder);
  if (name.empty()) name = "addon";
  const bool joined = parent.empty() || IsSeparator(parent.back());
  return parent + (joined ? "" : "\\") + name + "-setup.exe";
}

std::vector<std::string> NamesBelow(const fs::path& dir, std::size_t limit, std::stop_token stop) {
  std::vector<std::string> names;
  // Folder by folder: a sub-folder that cannot be read hides its own names, never the ones
  // beside it or read after it (a recursive iterator ends at its first error).
  std::vector<std::pair<fs::path, std::string>> folders{{dir, ""}};  // to read, and its names' prefix
  while (!folders.empty() && names.size() < limit && !stop.stop_requested()) {
    const auto [folder, prefix] = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator() && names.size() < limit;
         it.increment(error)) {
      std::string name = prefix + PathText(it->path().filename());
      std::error_code type_error;
      // A link to a folder is one name: the packer does not follow it either.
      if (it->is_directory(type_error) && !it->is_symlink(type_error)) folders.emplace_back(it->path(), name + "\\");
      names.push_back(std::move(name));
    }
  }
  return names;
}

FolderNames::FolderNames(const std::vector<std::string>& names, std::span<const unsigned> code_pages) {
  // An ASCII name is written alike in every code page a system can convert, so only the
  // others tell code pages apart.
  std::copy_if(names.begin(), names.end(), std::back_inserter(beyond_ascii_),
               [](const std::string& name) { return !IsAscii(name); });
  for (const unsigned code_page : code_pages) held_by_.emplace_back(code_page, NamesHeldBy(code_page));
}

FolderNames FolderNames::Below(const fs::path& dir, unsigned system_code_page, std::stop_token stop) {
  std::vector<unsigned> code_pages(pack::kPreferredCodePages.begin(), pack::kPreferredCodePages.end());
  if (IsAnsiCodePage(system_code_page)) code_pages.push_back(system_code_page);
  return FolderNames(NamesBelow(dir, 100000, stop), code_pages);
}

bool FolderNames::NamesHeldBy(unsigned code_page) const {
  for (const auto& [known, held] : held_by_) {
    if (known == code_page) return held;
  }
  return pack::CanWriteAll(code_page, {}, beyond_ascii_);
}

bool FolderNames::NeedCodePage(const PackForm& form) const {
  for (const std::string* text : {&form.name, &form.version, &form.kind, &form.install_folder}) {
    if (!IsAscii(*text)) return true;
  }
  return !beyond_ascii_.empty();
}

bool FolderNames::HeldBy(unsigned code_page, const PackForm& form) const {
  return pack::CanWriteAll(code_page, {form.name, form.version, form.kind}, {form.install_folder}) &&
         NamesHeldBy(code_page);
}

std::optional<unsigned> FolderNames::ProposedCodePage(const PackForm& form, unsigned system_code_page) const {
  if (IsAnsiCodePage(system_code_page) && HeldBy(system_code_page, form)) return system_code_page;
  for (const unsigned code_page : pack::kPreferredCodePages) {
    if (HeldBy(code_page, form)) return code_page;
  }
  return std::nullopt;
}

bool NeedsCodePage(const PackForm& form, const std::vector<std::string>& names) {
  return FolderNames(names, {}).NeedCodePage(form);
}

bool HoldsAll(unsigned code_page, const PackForm& form, const std::vector<std::string>& names) {
  return FolderNames(names, {}).HeldBy(code_page, form);
}

std::optional<unsigned> ProposedCodePage(const PackForm& form, const std::vector<std::string>& names,
                                         unsigned system_code_page) {
  return FolderNames(names, {}).ProposedCodePage(form, system_code_page);
}

pack::Args CreateArgs(const PackForm& form, bool over_project_file) {
  pack::Args args = {"--name", form.name, "--version", form.version, "--kind", form.kind,
                     "--folder", form.install_folder};
  const std::pair<const char*, const std::string*> identity[] = {
      {"--publisher", &form.publisher}, {"--copyright", &form.copyright},
      {"--icon", &form.icon}, {"--sign-command", &form.sign_command}};
  for (const auto& [flag, value] : identity) {
    if (!value->empty() || over_project_file) args.insert(args.end(), {flag, *value});
  }
  if (form.code_page) args.insert(args.end(), {"--codepage", std::to_string(*form.code_page)});
  args.insert(args.end(), {"--level", std::to_string(form.level), "--out", form.output, "--", form.folder});
  return args;
}

}  // namespace addon::gui
