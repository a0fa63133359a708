// Parsing of `addon-pack create`'s options into CreateOptions, from the command line over
// the add-on folder's project file.
#include "tools/addon-pack/create_options.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "package/file_io.h"
#include "text/message_text.h"
#include "package/names.h"
#include "text/text.h"
#include "tools/addon-pack/default_stub.h"
#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/project_file.h"

namespace addon::pack {
namespace {

namespace fs = std::filesystem;

const KnownOptions kCreateOptions{
    {"stub", "name", "version", "kind", "folder", "level", "threads", "out", "codepage", "publisher",
     "copyright", "icon", "sign-command"},
    {"exclude"},
    {"dry-run", "no-default-excludes", "warnings-as-errors"}};

// The values create cannot do without, in the order a missing one is named.
constexpr const char* kRequired[] = {"name", "version", "kind", "folder", "out"};

int ParseLevel(const Setting& s) {
  if (s.value.size() != 1 || s.value[0] < '0' || s.value[0] > '9') {
    throw UsageError(s.Label() + " " + QuotedForMessage(s.value) + " is not a digit 0-9");
  }
  return s.value[0] - '0';
}

unsigned ParseThreads(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const unsigned threads = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
  if (threads < 1 || threads > kMaxThreads) {
    throw UsageError("--threads " + QuotedForMessage(text) + " is not a number from 1 to " +
                     std::to_string(kMaxThreads));
  }
  return threads;
}

unsigned AllCores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(cores, kMaxThreads);
}

// Reads a setting's value with `read`. A flag's refused value ends the command line's
// reading (UsageError); a project file's is one of the file's `problems`, listed with the
// others, and leaves the option as it was.
template <class Read>
void Apply(const std::optional<Setting>& setting, std::vector<LineProblem>& problems, Read read) {
  if (!setting) return;
  if (setting->file.empty()) return read(*setting);
  try {
    read(*setting);
  } catch (const std::runtime_error& e) {
    problems.push_back({setting->line, e.what()});
  }
}

// The file's problems as the checks list them: by line.
std::vector<std::string> ByLine(std::vector<LineProblem> problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
  std::vector<std::string> texts;
  for (LineProblem& problem : problems) texts.push_back(std::move(problem.text));
  return texts;
}

std::string TrailerText(const Setting& s, CreateOptions& o, bool path = false) {
  const std::string label = s.Label() + " " + QuotedForMessage(s.value);
  o.hint.Note(s.value, path);
  std::string text;
  try {
    text = path ? o.encoding.Path(s.value, label) : o.encoding.Text(s.value, label);
  } catch (const CharacterRefused& e) {
    o.hint.NoteRefusal();
    o.refused_texts.push_back(e.what());
    return {};
  }
  if (text.size() > kMaxTextLength) {
    throw UsageError(s.Label() + " is longer than 255 bytes (" + std::to_string(text.size()) + ")");
  }
  return text;
}

// A text of the version resource alone, which holds any character; a version resource's
// string is at most 65535 bytes, which no sensible text comes near.
std::string IdentityText(const Setting& s) {
  if (!DecodeUtf8(s.value)) throw UsageError(s.Label() + " is not UTF-8 text");
  if (s.value.size() > kMaxTextLength) {
    throw UsageError(s.Label() + " is longer than 255 bytes (" + std::to_string(s.value.size()) + ")");
  }
  return s.value;
}

std::string CheckedFolder(const Setting& s, CreateOptions& o) {
  std::string folder = TrailerText(s, o, true);
  if (const auto problem = FolderProblem(folder)) {
    throw UsageError(s.Label() + " " + QuotedForMessage(s.value) + " " + *problem);
  }
  return folder;
}

void AddExclude(const Setting& s, CreateOptions& o) {
  if (s.value.empty() || s.value == "/") throw UsageError(s.Label() + " needs a pattern");
  o.excludes.push_back({s.value, s.Label()});
}

// The project file in the add-on folder, when the command line names one folder and there
// is a file; `shown` is set to how messages name it.
ProjectFile ProjectFileOf(const ParsedArgs& parsed, const ProjectFileSource& project,
                          std::optional<std::string>& shown) {
  if (!project || parsed.positional.size() != 1) return {};
  const fs::path file = PathFromText(parsed.positional[0]) / kProjectFileName;
  const std::optional<std::string> bytes = project(file);
  if (!bytes) return {};
  shown = QuotedPath(file);
  return ReadProjectFile(*bytes, *shown);
}

// The values create needs that neither the flags nor the project file give. Without a
// file the first is a wrong command line, as ever; with one they are problems to list.
std::vector<std::string> MissingValues(const CreateSettings& settings,
                                       const std::optional<std::string>& file) {
  std::vector<std::string> missing;
  for (const char* key : kRequired) {
    if (settings.Get(key)) continue;
    if (!file) throw UsageError(std::string("missing --") + key);
    missing.push_back(std::string("no ") + key + ": give --" + key + " or " + key + " = ... in " + *file);
  }
  return missing;
}

// What only the command line gives.
CreateOptions FlagsOnly(const ParsedArgs& parsed) {
  CreateOptions o;
  o.verbosity = VerbosityOf(parsed);
  o.dry_run = parsed.Flag("dry-run");
  o.warnings_as_errors = parsed.Flag("warnings-as-errors");
  o.default_excludes = !parsed.Flag("no-default-excludes");
  const auto threads = parsed.Optional("threads");
  o.threads = threads ? ParseThreads(*threads) : AllCores();
  return o;
}

// The values either may give, into `o`; returns `problems` with those of the file's values
// refused. The code page first: the texts are read in it.
std::vector<LineProblem> ReadValues(const CreateSettings& s, std::vector<LineProblem> problems,
                                    CreateOptions& o) {
  for (const Setting& exclude : s.List("exclude")) {
    Apply(exclude, problems, [&](const Setting& e) { AddExclude(e, o); });
  }
  Apply(s.Get("codepage"), problems, [&](const Setting& c) {
    o.encoding = NameEncoding(ParseCodePage(c.value, c.Label()));
  });
  Apply(s.Get("name"), problems, [&](const Setting& n) {
    o.trailer.Name = TrailerText(n, o);
    o.identity.name = n.value;
  });
  Apply(s.Get("version"), problems, [&](const Setting& v) {
    o.trailer.Version = TrailerText(v, o);
    o.identity.version = v.value;
  });
  Apply(s.Get("publisher"), problems, [&](const Setting& p) { o.identity.publisher = IdentityText(p); });
  Apply(s.Get("copyright"), problems, [&](const Setting& c) { o.identity.copyright = IdentityText(c); });
  // An empty icon or sign command is none, like an empty publisher: a flag so clears what
  // the project file gives (the window passes a field the author cleared that way).
  Apply(s.Get("icon"), problems, [&](const Setting& i) {
    if (i.value.empty()) return o.identity.icon.reset();
    o.identity.icon = PathFromText(i.value);
  });
  Apply(s.Get("sign-command"), problems, [&](const Setting& c) { o.sign_command = c.value; });
  Apply(s.Get("kind"), problems, [&](const Setting& k) { o.trailer.Kind = TrailerText(k, o); });
  Apply(s.Get("folder"), problems, [&](const Setting& f) { o.trailer.Folder = CheckedFolder(f, o); });
  Apply(s.Get("level"), problems, [&](const Setting& l) { o.level = ParseLevel(l); });
  Apply(s.Get("out"), problems, [&](const Setting& out) { o.out = PathFromText(out.value); });
  return problems;
}

}  // namespace

CreateOptions ParseCreateOptions(const Args& args) { return ParseCreateOptions(args, nullptr); }

CreateOptions ParseCreateOptions(const Args& args, const ProjectFileSource& project) {
  const ParsedArgs parsed = ParseArgs(args, kCreateOptions);
  std::optional<std::string> file;
  const ProjectFile project_file = ProjectFileOf(parsed, project, file);
  const fs::path dir = file ? PathFromText(parsed.positional[0]) : fs::path();
  const CreateSettings settings = MergeSettings(parsed, project_file, dir);
  const std::vector<std::string> missing = MissingValues(settings, file);
  CreateOptions o = FlagsOnly(parsed);
  o.file_notes = ProjectFileNotes(settings);
  o.file_problems = ByLine(ReadValues(settings, project_file.problems, o));
  if (!missing.empty()) {
    std::vector<std::string> problems = o.file_problems;
    problems.insert(problems.end(), missing.begin(), missing.end());
    throw ChecksFailed(std::move(problems));
  }
  RequirePositional(parsed, 1, "the add-on folder");
  o.dir = PathFromText(parsed.positional[0]);
  const auto stub = parsed.Optional("stub");
  o.stub = stub ? PathFromText(*stub) : InstalledStub();
  return o;
}

}  // namespace addon::pack
