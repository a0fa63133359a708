// Parsing of `addon-pack create`'s options into CreateOptions.
#include "tools/addon-pack/create_options.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "package/file_io.h"
#include "package/message_text.h"
#include "package/names.h"
#include "tools/addon-pack/default_stub.h"
#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {
namespace {

int ParseLevel(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
    throw UsageError("--level " + QuotedForMessage(text) + " is not a digit 0-9");
  }
  return text[0] - '0';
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

std::string TrailerText(const ParsedArgs& parsed, const std::string& option, CreateOptions& o,
                        bool path = false) {
  const std::string& given = parsed.Required(option);
  const std::string label = "--" + option + " " + QuotedForMessage(given);
  o.hint.Note(given, path);
  std::string text;
  try {
    text = path ? o.encoding.Path(given, label) : o.encoding.Text(given, label);
  } catch (const CharacterRefused& e) {
    o.hint.NoteRefusal();
    o.refused_texts.push_back(e.what());
    return {};
  }
  if (text.size() > kMaxTextLength) {
    throw UsageError("--" + option + " is longer than 255 bytes (" + std::to_string(text.size()) +
                     ")");
  }
  return text;
}

}  // namespace

CreateOptions ParseCreateOptions(const Args& args) {
  const ParsedArgs parsed =
      ParseArgs(args, KnownOptions{{"stub", "name", "version", "kind", "folder", "level", "threads",
                                  "out", "codepage"},
                                 {"exclude"},
                                 {"dry-run", "no-default-excludes", "warnings-as-errors"}});
  CreateOptions o;
  o.verbosity = VerbosityOf(parsed);
  o.dry_run = parsed.Flag("dry-run");
  o.warnings_as_errors = parsed.Flag("warnings-as-errors");
  o.default_excludes = !parsed.Flag("no-default-excludes");
  for (const std::string& pattern : parsed.List("exclude")) {
    if (pattern.empty() || pattern == "/") throw UsageError("--exclude needs a pattern");
    o.excludes.push_back(pattern);
  }
  o.encoding = NameEncoding(ParseCodePage(parsed.Optional("codepage")));
  o.trailer.Name = TrailerText(parsed, "name", o);
  o.trailer.Version = TrailerText(parsed, "version", o);
  o.trailer.Kind = TrailerText(parsed, "kind", o);
  o.trailer.Folder = TrailerText(parsed, "folder", o, true);
  if (const auto problem = FolderProblem(o.trailer.Folder)) {
    throw UsageError("--folder " + QuotedForMessage(parsed.Required("folder")) + " " + *problem);
  }
  if (const auto level = parsed.Optional("level")) o.level = ParseLevel(*level);
  const auto threads = parsed.Optional("threads");
  o.threads = threads ? ParseThreads(*threads) : AllCores();
  o.out = PathFromText(parsed.Required("out"));
  RequirePositional(parsed, 1, "the add-on folder");
  o.dir = PathFromText(parsed.positional[0]);
  const auto stub = parsed.Optional("stub");
  o.stub = stub ? PathFromText(*stub) : InstalledStub();
  return o;
}

}  // namespace addon::pack
