// `addon-pack extract`: the files of a package back out into a folder, read through the
// package walk under the installer's rules: a Folder or EntryName the installer refuses
// (IsRefusedPath) is refused, and every file must resolve inside the folder (links already
// there included). Names are bytes of a code page, turned into the file system's names by
// --codepage as `list` shows them. A first walk checks every name before anything is
// written; the second inflates each entry into a scratch file beside its file and renames
// it over the file once its stream ended with a correct checksum.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "package/entry_inflater.h"
#include "package/file_io.h"
#include "text/message_text.h"
#include "package/names.h"
#include "package/package_review.h"
#include "package/package_walk.h"
#include "text/text.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/path_within.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

using Problems = std::vector<std::string>;

// What a package holds before any entry's bytes: its Folder and every EntryName.
struct PackageNames {
  std::string folder;
  std::vector<std::string> entries;
};

PackageNames ReadNames(const ByteSource& package, const fs::path& file) {
  PackageWalk walk(package, WalkRules::kInstaller);
  try {
    const auto trailer = walk.ReadTrailer();
    if (!trailer) throw std::runtime_error(QuotedPath(file) + " carries no package");
    PackageNames names{trailer->Folder, {}};
    const std::size_t count = walk.ReadList();
    for (std::size_t i = 0; i < count; ++i) names.entries.emplace_back(walk.NextEntry().name);
    return names;
  } catch (const PackageFlaw& flaw) {
    throw std::runtime_error(QuotedPath(file) + ": " + flaw.what() + " (at offset " +
                             std::to_string(flaw.offset()) + ")");
  }
}

std::string NotText(const std::string& label, const NameEncoding& encoding) {
  if (const auto code_page = encoding.code_page()) {
    return label + " is no text of code page " + std::to_string(*code_page);
  }
  return label + " is not ASCII: give --codepage N, the code page it was packed in";
}

// A package path below `base`: decoded through the code page, then split at '\' and '/'
// as Windows splits it. nullopt, with the problem noted, when it cannot be decoded.
std::optional<fs::path> Below(const fs::path& base, const std::string& what,
                              const std::string& package_path, const NameEncoding& encoding,
                              Problems& problems) {
  const auto text = encoding.Decoded(package_path);
  if (!text) {
    problems.push_back(NotText(what + " " + QuotedForMessage(encoding.Shown(package_path)), encoding));
    return std::nullopt;
  }
  fs::path path = base;
  std::u32string level;
  for (const char32_t c : *text + U'\\') {
    if (c != U'\\' && c != U'/') {
      level += c;
    } else if (!level.empty()) {
      path /= PathFromText(EncodeUtf8(level));
      level.clear();
    }
  }
  return path;
}

struct Target {
  std::string shown;  // the EntryName as `list` shows it
  fs::path path;
};

std::optional<fs::path> PlanFolder(const std::string& folder, const fs::path& root,
                                   const NameEncoding& encoding, Problems& problems) {
  if (IsRefusedPath(folder)) {
    problems.push_back("Folder " + QuotedForMessage(encoding.Shown(folder)) + " is refused");
    return std::nullopt;
  }
  // Where Windows puts it: the review refused every folder it does not put anywhere.
  return Below(root, "Folder", AsWindowsTakesIt(folder, false).value_or(folder), encoding, problems);
}

// The file an entry goes to, or nullopt with the problem noted: a refused name, a name
// that names no file, one that cannot be decoded, or one that resolves outside `root`.
std::optional<fs::path> PlanEntry(const std::string& name, const fs::path& target,
                                  const fs::path& root, const NameEncoding& encoding,
                                  Problems& problems) {
  const std::string label = "EntryName " + QuotedForMessage(encoding.Shown(name));
  if (IsRefusedPath(name)) {
    problems.push_back(label + " is refused");
    return std::nullopt;
  }
  if (name.empty() || name.back() == '\\' || name.back() == '/') {
    problems.push_back(label + " names no file");
    return std::nullopt;
  }
  // Where Windows puts it: the review refused every name it does not put anywhere.
  const auto path = Below(target, "EntryName", AsWindowsTakesIt(name, true).value_or(name), encoding, problems);
  if (!path) return std::nullopt;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(*path, error);
  if (error || !IsWithin(resolved, root) || IsSameFile(resolved, root)) {
    problems.push_back(label + " resolves to " + QuotedPath(error ? *path : resolved) +
                       ", outside " + QuotedPath(root));
    return std::nullopt;
  }
  return resolved;
}

// Every entry's file, or every problem at once.
std::vector<Target> PlanTargets(const PackageNames& names, const fs::path& root,
                                const NameEncoding& encoding) {
  Problems problems;
  const auto target = PlanFolder(names.folder, root, encoding, problems);
  // The installer's own verdict first, so nothing is written for a package it fails on.
  for (const Finding& f : ReviewNames(names.folder, names.entries, encoding)) {
    if (f.error) problems.push_back(f.what);
  }
  if (!problems.empty()) throw ChecksFailed(std::move(problems));
  std::vector<Target> targets;
  for (const std::string& name : names.entries) {
    if (!target) break;
    if (const auto path = PlanEntry(name, *target, root, encoding, problems)) {
      targets.push_back({encoding.Shown(name), *path});
    }
  }
  if (!problems.empty()) throw ChecksFailed(std::move(problems));
  return targets;
}

// Inflates the walk's current entry into `path`, through a scratch file beside it.
void InflateTo(PackageWalk& walk, const WalkEntry& entry, const fs::path& path) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) {
    throw std::runtime_error("cannot create folder " + QuotedPath(path.parent_path()) + ": " +
                             error.message());
  }
  ScratchOutput sink(path);
  {
    EntryInflater inflater;
    const EntryInflater::Sink write = [&](std::span<const std::uint8_t> chunk) {
      sink.Write(chunk);
    };
    try {
      for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes()) {
        ConsoleStopRequest().ThrowIfRequested();
        inflater.Feed(bytes, write);
      }
      inflater.Finish(write);
    } catch (const InflateError& e) {
      const std::string zlib = inflater.ZlibMessage();
      throw std::runtime_error(EntryLabel(entry) + ": " + e.what() +
                               (zlib.empty() ? "" : " (" + zlib + ")"));
    }
  }
  sink.Commit();
}

void WriteFiles(const ByteSource& package, const std::vector<Target>& targets,
                const Console& console) {
  PackageWalk walk(package, WalkRules::kInstaller);
  walk.ReadTrailer();
  walk.ReadList();
  for (const Target& target : targets) {
    InflateTo(walk, walk.NextEntry(), target.path);
    console.Detail(target.shown);
  }
}

// The folder as the checks compare paths; it need not exist yet.
fs::path ResolveRoot(const fs::path& dir) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::absolute(dir), error);
  if (error) throw std::runtime_error("cannot use folder " + QuotedPath(dir) + ": " + error.message());
  return root;
}

void MakeRoot(const fs::path& root, const fs::path& dir) {
  std::error_code error;
  fs::create_directories(root, error);
  if (error) throw std::runtime_error("cannot create folder " + QuotedPath(dir) + ": " + error.message());
}

}  // namespace

int RunExtract(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{{"codepage"}, {}, {}});
  const Console console{out, err, VerbosityOf(parsed)};
  RequirePositional(parsed, 2, "the package file and the folder to extract into");
  const NameEncoding encoding(ParseCodePage(parsed.Optional("codepage")));
  const fs::path file_path = PathFromText(parsed.positional[0]);
  const PackageFile file(file_path);
  const ByteSource& package = file.package();
  const PackageNames names = ReadNames(package, file_path);
  const fs::path dir = PathFromText(parsed.positional[1]);
  const fs::path root = ResolveRoot(dir);
  const std::vector<Target> targets = PlanTargets(names, root, encoding);
  MakeRoot(root, dir);
  WriteFiles(package, targets, console);
  // Where the files are: the add-on's own folder inside the one given.
  const fs::path into = names.folder.empty() ? dir : dir / PathFromText(encoding.Shown(names.folder));
  console.Note("extracted " + Counted(targets.size(), "file") + " into " + QuotedPath(into));
  return kExitOk;
}

}  // namespace addon::pack
