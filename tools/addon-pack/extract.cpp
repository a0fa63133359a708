// `addon-pack extract`: the files of a package back out into a folder, under the
// installer's rules: a Folder or EntryName the installer refuses (IsRefusedPath) is
// refused, and every file must resolve inside the folder (links already there included).
// All names are checked before anything is written; each file is inflated into a scratch
// file beside it and renamed over it once its stream ended with a correct checksum.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "package/entry_inflater.h"
#include "package/file_io.h"
#include "package/names.h"
#include "package/package_reader.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/path_within.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kReadChunk = 1 << 16;

std::string Quoted(const fs::path& path) { return QuotedForMessage(path.string()); }

// A package path ('\' or '/' between levels, as the installer reads it) below `base`.
fs::path Below(const fs::path& base, const std::string& package_path) {
  fs::path path = base;
  std::string level;
  for (const char c : package_path + '\\') {
    if (c != '\\' && c != '/') {
      level += c;
    } else if (!level.empty()) {
      path /= level;
      level.clear();
    }
  }
  return path;
}

struct Target {
  const EntryInfo* entry;
  fs::path path;
};

// Every entry's file, or every problem: refused names and paths that resolve outside `root`.
std::vector<Target> PlanTargets(const PackageListing& listing, const fs::path& root) {
  std::vector<std::string> problems;
  const std::string& folder = listing.trailer.Folder;
  if (IsRefusedPath(folder)) problems.push_back("Folder " + QuotedForMessage(folder) + " is refused");
  std::vector<Target> targets;
  for (const EntryInfo& e : listing.entries) {
    if (IsRefusedPath(e.EntryName)) {
      problems.push_back("EntryName " + QuotedForMessage(e.EntryName) + " is refused");
      continue;
    }
    const fs::path path = Below(Below(root, folder), e.EntryName);
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || !IsWithin(resolved, root) || resolved == root) {
      problems.push_back("EntryName " + QuotedForMessage(e.EntryName) + " resolves to " +
                         Quoted(resolved) + ", outside " + Quoted(root));
      continue;
    }
    targets.push_back({&e, resolved});
  }
  if (!problems.empty()) throw ChecksFailed(std::move(problems));
  return targets;
}

void InflateTo(const ByteSource& package, const Target& target) {
  std::error_code error;
  fs::create_directories(target.path.parent_path(), error);
  if (error) {
    throw std::runtime_error("cannot create folder " + Quoted(target.path.parent_path()) + ": " +
                             error.message());
  }
  ScratchFile scratch(target.path);
  {
    FileSink sink(scratch.path(), target.path);
    EntryInflater inflater;
    const EntryInflater::Sink write = [&](std::span<const std::uint8_t> chunk) {
      sink.Write(chunk);
    };
    std::vector<std::uint8_t> buffer(kReadChunk);
    const std::uint64_t end = target.entry->Offset + static_cast<std::uint64_t>(target.entry->EntrySize);
    for (std::uint64_t at = target.entry->Offset; at < end;) {
      ThrowIfStopRequested();
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
      package.ReadAt(at, std::span(buffer.data(), size));
      inflater.Feed(std::span(buffer.data(), size), write);
      at += size;
    }
    inflater.Finish(write);
    sink.Close();
  }
  scratch.RenameTo(target.path);
}

fs::path PrepareRoot(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (!error) {
    const fs::path root = fs::canonical(dir, error);
    if (!error) return root;
  }
  throw std::runtime_error("cannot create folder " + Quoted(dir) + ": " + error.message());
}

}  // namespace

int RunExtract(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, OptionSpec{});
  const Console console{out, err, VerbosityOf(parsed)};
  RequirePositional(parsed, 2, "the package file and the folder to extract into");
  const FileSource file(parsed.positional[0]);
  const SourcePrefix package(file, FindPackageEnd(file));
  const PackageListing listing = ListPackage(package);
  const fs::path root = PrepareRoot(parsed.positional[1]);
  const std::vector<Target> targets = PlanTargets(listing, root);
  for (const Target& target : targets) {
    InflateTo(package, target);
    console.Detail(target.entry->EntryName);
  }
  console.Note("extracted " + std::to_string(targets.size()) + " files into " +
               Quoted(parsed.positional[1]));
  return kExitOk;
}

}  // namespace addon::pack
