// The values of the packer's window and what it proposes for them, as portable text (UTF-8,
// Windows paths): the window fills its controls from here and builds `addon-pack create`'s
// arguments from here, so the host build tests every rule of it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack/commands.h"

namespace addon::gui {

// What the window asks for: one `addon-pack create` run. Every member has an initializer: a
// form made with some members named (PackForm{.folder = ...}) means the others empty or at
// their defaults.
struct PackForm {
  std::string folder{};                 // the add-on folder
  std::string name{}, version{}, kind = "add";
  std::string install_folder{};         // create's --folder
  std::optional<unsigned> code_page{};  // only when some name is not ASCII
  int level = 9;
  std::string output{};
  // The installer's identity: its version resource's CompanyName and LegalCopyright, the
  // icon file replacing the stub's, and the command that signs it; empty: none given.
  std::string publisher{}, copyright{}, icon{}, sign_command{};

  bool operator==(const PackForm&) const = default;
};

// The last level of a Windows or POSIX path ("C:\a\clip\" gives "clip"), and the path
// without it ("C:\a\clip" gives "C:\a", "C:\clip" gives "C:\").
std::string LastLevel(std::string_view path);
std::string ParentOf(std::string_view path);

// The install folder for an add-on folder of this name: the name with what the packer's
// folder rule refuses (package/names.h) replaced or trimmed; "addon" when nothing is left.
std::string ProposedInstallFolder(std::string_view folder_name);

// "<parent of the add-on folder>\<its name>-setup.exe".
std::string ProposedOutput(std::string_view addon_folder);

// The names below `dir`, as the package would carry them before the excludes ('\' between
// levels, UTF-8); folders that cannot be read are passed over, as this is only a proposal.
// At most `limit` names; fewer when `stop` is requested on the way.
std::vector<std::string> NamesBelow(const std::filesystem::path& dir, std::size_t limit = 100000,
                                    std::stop_token stop = {});

// An add-on folder's names as the code page list needs them: what is true of the names
// alone is worked out once per folder (a folder may hold thousands of files; the window
// does it on a worker thread), so that a change of the form asks only about its texts.
class FolderNames {
 public:
  FolderNames() = default;  // no names
  // Keeps the names beyond ASCII, and works out whether each code page of `code_pages`
  // can write every name.
  FolderNames(const std::vector<std::string>& names, std::span<const unsigned> code_pages);
  // The names below `dir` (NamesBelow), with the code pages the window proposes from: the
  // supported ones and the system's. Stops early when `stop` is requested.
  static FolderNames Below(const std::filesystem::path& dir, unsigned system_code_page, std::stop_token stop = {});

  // Whether the form's texts or the names hold a character beyond ASCII.
  bool NeedCodePage(const PackForm& form) const;
  // Whether `code_page` holds the form's texts and every name, as create would take them.
  bool HeldBy(unsigned code_page, const PackForm& form) const;
  // The system's ANSI code page when it is supported and holds everything, else the first
  // supported one that does; none when no code page holds it all.
  std::optional<unsigned> ProposedCodePage(const PackForm& form, unsigned system_code_page) const;

 private:
  bool NamesHeldBy(unsigned code_page) const;

  std::vector<std::string> beyond_ascii_;
  std::vector<std::pair<unsigned, bool>> held_by_;  // a code page, and whether it writes every name
};

// Whether the form's texts or these file names hold a character beyond ASCII, which only a
// code page can carry (README: "Names beyond ASCII").
bool NeedsCodePage(const PackForm& form, const std::vector<std::string>& names);

// Whether code page `code_page` holds the form's texts and every name, as create would
// take them (the folder and names as paths, the other texts as texts).
bool HoldsAll(unsigned code_page, const PackForm& form, const std::vector<std::string>& names);

// The code page to propose: the system's ANSI one when it is supported and holds every
// name, else the first supported one that does; none when no code page holds them all.
std::optional<unsigned> ProposedCodePage(const PackForm& form, const std::vector<std::string>& names,
                                         unsigned system_code_page);

// The arguments of `addon-pack create` for the form (those after "create"). The add-on
// folder comes after "--", so a folder that begins with '-' stays a folder. An identity
// value left empty is not passed, as create's option is then not given; with
// `over_project_file` (the folder's project file, whose values the form shows) it is passed
// empty, which clears the file's value, so that the build is what the form shows.
pack::Args CreateArgs(const PackForm& form, bool over_project_file = false);

}  // namespace addon::gui
