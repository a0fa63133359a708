// Command-line options of the form "--name VALUE" or "--name=VALUE", plus positional
// arguments. "--" ends the options, so a positional argument may begin with "--".
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/addon-pack/commands.h"

namespace addon::pack {

struct ParsedArgs {
  std::map<std::string, std::string> options;  // by name without "--"
  std::vector<std::string> positional;

  // The value of a required option; throws UsageError naming it when absent.
  const std::string& Required(const std::string& name) const;
  std::optional<std::string> Optional(const std::string& name) const;
};

// Throws UsageError for an option not in `known`, an option given twice, or one without
// its value.
ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& known);

// Exactly `count` positional arguments, or UsageError naming what is wanted.
void RequirePositional(const ParsedArgs& parsed, std::size_t count, const char* what);

}  // namespace addon::pack
