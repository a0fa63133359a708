// Command-line options of the form "--name VALUE" or "--name=VALUE", flags without a
// value ("--dry-run", and "-q"/"-v"/"-W" for --quiet/--verbose/--warnings-as-errors, also
// together as "-qW"), plus positional arguments. "--" ends the options, so a positional
// argument may begin with "-".
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/addon-pack/commands.h"

namespace addon::pack {

// The options a command knows, by name without "--". Every command also knows the flags
// quiet and verbose.
struct KnownOptions {
  std::set<std::string> values;  // each given at most once
  std::set<std::string> lists;   // may be given again, adding a value each time
  std::set<std::string> flags;   // no value
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // by name without "--"
  std::map<std::string, std::vector<std::string>> lists;
  std::set<std::string> flags;
  std::vector<std::string> positional;

  // The value of a required option; throws UsageError naming it when absent.
  const std::string& Required(const std::string& name) const;
  std::optional<std::string> Optional(const std::string& name) const;
  std::vector<std::string> List(const std::string& name) const;
  bool Flag(const std::string& name) const { return flags.contains(name); }
};

// Throws UsageError for an option not in `known` (a lone "-x" included; "-" alone is
// positional), an option given twice, one without its value, or a flag given a value.
ParsedArgs ParseArgs(const Args& args, const KnownOptions& known);
// Only options with a value.
ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& known);

// How many of the first `args` are flags every command may take before it too (-q, -v,
// -W, in their long or combined forms): "addon-pack -q create ..." is "create -q ...".
std::size_t LeadingGlobalFlags(const Args& args);

// Exactly `count` positional arguments, or UsageError naming what is wanted.
void RequirePositional(const ParsedArgs& parsed, std::size_t count, const char* what);

// What goes to the two streams, by -q (errors only) and -v (also each file).
enum class Verbosity { kQuiet, kNormal, kVerbose };
Verbosity VerbosityOf(const ParsedArgs& parsed);

// The streams of a command and how much it says on them.
struct Console {
  std::ostream& out;
  std::ostream& err;
  Verbosity verbosity = Verbosity::kNormal;

  void Warn(const std::string& text) const;    // "addon-pack: warning: text", unless quiet
  void Note(const std::string& text) const;    // "addon-pack: text", unless quiet
  void Detail(const std::string& text) const;  // "text", only when verbose
};

}  // namespace addon::pack
