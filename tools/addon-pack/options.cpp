// Parsing of addon-pack's command-line options.
#include "tools/addon-pack/options.h"

#include <algorithm>

#include "text/message_text.h"
#include "package/names.h"

namespace addon::pack {
namespace {

// The flags every command knows (-W only where the command takes --warnings-as-errors),
// which may also come before the command.
const std::map<char, std::string> kShortFlags = {
    {'q', "quiet"}, {'v', "verbose"}, {'W', "warnings-as-errors"}};

// Quiet and verbose pass even when the command does not list them; warnings-as-errors passes only
// when known.flags holds it.
bool IsKnownFlag(const std::string& name, const KnownOptions& known) {
  return name == "quiet" || name == "verbose" || known.flags.contains(name);
}

// "-q", or several short flags in one, as "-qW".
void AddShortFlags(const std::string& arg, const KnownOptions& known, ParsedArgs& parsed) {
  // Starts after the dash. ParseArgs keeps a lone "-" as positional, so at least one letter
  // follows.
  for (std::size_t i = 1; i < arg.size(); ++i) {
    const auto flag = kShortFlags.find(arg[i]);
    if (flag == kShortFlags.end() || !IsKnownFlag(flag->second, known)) {
      const std::string flag_text = QuotedForMessage("-" + std::string(1, arg[i]));
      // For "-x" the message names only that; for "-qx" it names "-x" and adds the whole "-qx".
      throw UsageError("unknown option " + flag_text + (arg.size() == 2 ? "" : " in " + QuotedForMessage(arg)));
    }
    // Stored under the long name, so Flag("quiet") sees "-q" and "--quiet" alike, and a repeat
    // changes nothing.
    parsed.flags.insert(flag->second);
  }
}

}  // namespace

// Counts up to the first argument that is no such flag: "-q", "create", "-v" gives 1.
std::size_t LeadingGlobalFlags(const Args& args) {
  std::size_t count = 0;
  for (; count < args.size(); ++count) {
    const std::string& arg = args[count];
    const bool long_flag = std::any_of(kShortFlags.begin(), kShortFlags.end(),
                                       [&](const auto& flag) { return arg == "--" + flag.second; });
    // The size test keeps out a lone "-", for which all_of would run over nothing and be true.
    // "--" fails because its second dash is no short flag.
    const bool short_flags = arg.size() > 1 && arg[0] == '-' &&
                             std::all_of(arg.begin() + 1, arg.end(), [](char c) { return kShortFlags.contains(c); });
    if (!long_flag && !short_flags) break;
  }
  return count;
}

// The reference points into options, so it must not outlive this ParsedArgs. Values of a list
// option are not found here.
const std::string& ParsedArgs::Required(const std::string& name) const {
  const auto it = options.find(name);
  if (it == options.end()) throw UsageError("missing --" + name);
  return it->second;
}

std::optional<std::string> ParsedArgs::Optional(const std::string& name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedArgs::List(const std::string& name) const {
  const auto it = lists.find(name);
  return it == lists.end() ? std::vector<std::string>{} : it->second;
}

ParsedArgs ParseArgs(const Args& args, const KnownOptions& known) {
  ParsedArgs parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before everything else, so after "--" even "-q" or a second "--" is positional.
    if (options_ended || arg == "-" || !arg.starts_with("-")) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      AddShortFlags(arg, known, parsed);
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // Splits at the first '=': "--name=a=b" gives the value "a=b". "--name=" gives an empty value,
    // which still counts as given, so the next argument is not taken.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const bool is_flag = IsKnownFlag(name, known);
    if (is_flag) {
      if (value) throw UsageError("--" + name + " takes no value");
      parsed.flags.insert(name);
      continue;
    }
    const bool is_list = known.lists.contains(name);
    if (!is_list && !known.values.contains(name))
      throw UsageError("unknown option " + QuotedForMessage("--" + name));
    // List values go to parsed.lists and never to options, so this stops only a repeated single
    // value.
    if (parsed.options.contains(name)) throw UsageError("--" + name + " given twice");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      // The next argument is taken whatever it looks like, even one beginning with "-"; advancing
      // i keeps it from being parsed again.
      value = args[++i];
    }
    if (is_list) {
      parsed.lists[name].push_back(*value);
    } else {
      parsed.options.emplace(name, *value);
    }
  }
  return parsed;
}

ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& known) {
  // The braces follow the member order of KnownOptions: values, lists, flags.
  return ParseArgs(args, KnownOptions{known, {}, {}});
}

void RequirePositional(const ParsedArgs& parsed, std::size_t count, const char* what) {
  if (parsed.positional.size() < count) throw UsageError(std::string("missing ") + what);
  if (parsed.positional.size() > count) {
    // Names the first one too many: with count 1 and "a b c", that is "b".
    throw UsageError("unexpected argument " + QuotedForMessage(parsed.positional[count]));
  }
}

Verbosity VerbosityOf(const ParsedArgs& parsed) {
  // Also reached by "-qv", since AddShortFlags stores both names.
  if (parsed.Flag("quiet") && parsed.Flag("verbose"))
    throw UsageError("--quiet and --verbose exclude each other");
  if (parsed.Flag("quiet")) return Verbosity::kQuiet;
  return parsed.Flag("verbose") ? Verbosity::kVerbose : Verbosity::kNormal;
}

void Console::Warn(const std::string& text) const {
  if (verbosity != Verbosity::kQuiet) err << "addon-pack: warning: " << text << "\n";
}

void Console::Note(const std::string& text) const {
  if (verbosity != Verbosity::kQuiet) err << "addon-pack: " << text << "\n";
}

void Console::Detail(const std::string& text) const {
  if (verbosity == Verbosity::kVerbose) err << text << "\n";
}

}  // namespace addon::pack
