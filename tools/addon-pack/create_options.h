// What `addon-pack create` is asked to do, read from its command line.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "package/trailer.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {

// The most threads --threads may ask for.
inline constexpr unsigned kMaxThreads = 256;

struct CreateOptions {
  std::filesystem::path stub, out, dir;
  PackageTrailer trailer;  // DataOffset unset; texts in the code page
  NameEncoding encoding;   // --codepage
  // Texts refused for their characters (CharacterRefused), as problems for the checks,
  // which note the names in `hint` too; the texts, empty then, are never written.
  std::vector<std::string> refused_texts;
  CodePageHint hint;
  int level = 9;
  unsigned threads = 1;
  bool default_excludes = true;  // not --no-default-excludes
  struct Exclude {
    std::string pattern;
    std::string label;  // how messages name it: "--exclude", or the project file's line
  };
  std::vector<Exclude> excludes;  // the project file's, then --exclude's, in the order given
  // The project file's problems (its lines, its values refused), for the checks to list.
  std::vector<std::string> file_problems;
  // Which values came from the project file, for -v and --dry-run to say.
  std::vector<std::string> file_notes;
  // The installer's identity (its version resource and icon), the texts as given (UTF-8).
  struct Identity {
    std::string name, version, publisher, copyright;
    std::optional<std::filesystem::path> icon;  // --icon: an .ico file
    std::vector<std::uint8_t> icon_bytes;       // read by the checks
    bool written = false;                       // set by the checks: the stub can carry it
  } identity;
  // --sign-command: run on the finished installer before it is put at --out; "{}" is its path.
  std::string sign_command;
  bool dry_run = false;
  bool warnings_as_errors = false;  // -W: a warning fails the checks
  Verbosity verbosity = Verbosity::kNormal;
};

// Reads create's options (see the help text) from the command line alone, as the window
// gives them. Throws UsageError for a missing, unknown or
// repeated option, a --codepage that is no ANSI code page, a trailer text over 255 bytes
// in the code page (one it cannot be written in goes to refused_texts; std::runtime_error
// for one that is no text at all), an unfit --folder, a --level other than
// one digit, a --threads outside 1-kMaxThreads, or other than one add-on folder. Without
// --threads, one thread per core (at most kMaxThreads). Touches no file, but for looking up the installed stub when --stub is absent.
CreateOptions ParseCreateOptions(const Args& args);

// The bytes of the project file at `file`, or nullopt when there is none.
using ProjectFileSource = std::function<std::optional<std::string>(const std::filesystem::path& file)>;

// The same over the add-on folder's project file (project_file.h), which `project` reads:
// a flag's value wins over the file's. A value of the file is checked as the flag's is,
// but a refused one, like the file's own problems, goes to file_problems (naming the file
// and the line) for the checks to list with the others; where the file and the flags
// together leave out a value create needs, ChecksFailed lists that and the file's problems.
CreateOptions ParseCreateOptions(const Args& args, const ProjectFileSource& project);

}  // namespace addon::pack
