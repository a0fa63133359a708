// Parsing of addon-pack's command-line options.
#include "tools/addon-pack/options.h"

#include "package/names.h"

namespace addon::pack {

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

ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& known) {
  ParsedArgs parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("--")) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (!known.contains(name)) throw UsageError("unknown option " + QuotedForMessage("--" + name));
    if (parsed.options.contains(name)) throw UsageError("--" + name + " given twice");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      value = args[++i];
    }
    parsed.options.emplace(name, *value);
  }
  return parsed;
}

void RequirePositional(const ParsedArgs& parsed, std::size_t count, const char* what) {
  if (parsed.positional.size() < count) throw UsageError(std::string("missing ") + what);
  if (parsed.positional.size() > count) {
    throw UsageError("unexpected argument " + QuotedForMessage(parsed.positional[count]));
  }
}

}  // namespace addon::pack
