// `addon-pack create`: packs every file of an add-on folder behind the installer stub.
// The package is written to a scratch file next to --out and renamed at the end, so a
// failure never leaves a partial output behind. Entries are compressed on every core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "package/file_io.h"
#include "package/names.h"
#include "package/package_writer.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/default_stub.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

struct CreateOptions {
  fs::path stub, out, dir;
  PackageTrailer trailer;
  int level = 9;
  unsigned threads = 1;
};

constexpr unsigned kMaxThreads = 256;

std::string Quoted(const fs::path& path) { return QuotedForMessage(path.string()); }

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

const std::string& TrailerText(const ParsedArgs& parsed, const std::string& option) {
  const std::string& text = parsed.Required(option);
  if (text.size() > kMaxTextLength) {
    throw UsageError("--" + option + " is longer than 255 bytes (" + std::to_string(text.size()) +
                     ")");
  }
  return text;
}

CreateOptions ParseCreate(const Args& args) {
  const ParsedArgs parsed =
      ParseArgs(args, {"stub", "name", "version", "kind", "folder", "level", "threads", "out"});
  CreateOptions o;
  o.trailer.Name = TrailerText(parsed, "name");
  o.trailer.Version = TrailerText(parsed, "version");
  o.trailer.Kind = TrailerText(parsed, "kind");
  o.trailer.Folder = TrailerText(parsed, "folder");
  if (const auto problem = FolderProblem(o.trailer.Folder)) {
    throw UsageError("--folder " + QuotedForMessage(o.trailer.Folder) + " " + *problem);
  }
  if (const auto level = parsed.Optional("level")) o.level = ParseLevel(*level);
  const auto threads = parsed.Optional("threads");
  o.threads = threads ? ParseThreads(*threads) : AllCores();
  o.out = parsed.Required("out");
  RequirePositional(parsed, 1, "the add-on folder");
  o.dir = parsed.positional[0];
  o.stub = StubOrInstalled(parsed.Optional("stub"));
  return o;
}

// True when `path` is `folder` or lies below it; both canonical.
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

void Require(bool holds, const std::string& problem) {
  if (!holds) throw std::runtime_error(problem);
}

// The stub and the folder must exist; the output may not overwrite the stub or land in
// the folder it packs. Compared as canonical paths, so links and ".." do not hide it.
void CheckPaths(CreateOptions& o) {
  Require(fs::exists(o.stub), "stub " + Quoted(o.stub) + " does not exist");
  Require(fs::is_regular_file(o.stub), "stub " + Quoted(o.stub) + " is not a file");
  Require(fs::exists(o.dir), "add-on folder " + Quoted(o.dir) + " does not exist");
  Require(fs::is_directory(o.dir), "add-on folder " + Quoted(o.dir) + " is not a folder");
  o.dir = fs::canonical(o.dir);
  const fs::path out = fs::weakly_canonical(o.out);
  const std::string named_out = "--out " + Quoted(o.out);
  Require(!fs::is_directory(out), named_out + " is a folder");
  Require(fs::is_directory(out.parent_path()), named_out + ": its folder does not exist");
  Require(out != fs::canonical(o.stub), named_out + " is the stub");
  Require(!IsWithin(out, o.dir), named_out + " lies inside the add-on folder " + Quoted(o.dir));
}

// A fresh name next to `target`, in the same folder so a rename can replace the target.
fs::path ScratchPath(const fs::path& target, const char* kind) {
  std::random_device random;
  fs::path path = target;
  path += "." + std::string(kind) + "-" + std::to_string(random()) + ".tmp";
  return path;
}

// A scratch file next to `target`, removed when this goes away unless it was renamed
// onto the target.
class ScratchFile {
 public:
  explicit ScratchFile(const fs::path& target) : path_(ScratchPath(target, "part")) {}
  ~ScratchFile() {
    std::error_code ignored;
    if (!renamed_) fs::remove(path_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const fs::path& path() const { return path_; }
  void RenameTo(const fs::path& target) {
    fs::rename(path_, target);
    renamed_ = true;
  }

 private:
  fs::path path_;
  bool renamed_ = false;
};

// One line on the terminal, rewritten in place: files done, bytes in and out, rate.
// Only when stderr is a terminal; a log or a pipe gets nothing.
class ProgressLine {
 public:
  ProgressLine() : shown_(IsTerminal()) {}
  ~ProgressLine() {
    if (drawn_) std::cerr << "\n" << std::flush;
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void Draw(const WriteProgress& p) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char line[160];
    std::snprintf(line, sizeof line, "\r%zu/%zu files, %.1f MB in, %.1f MB out, %.1f MB/s   ",
                  p.files_done, p.files_total, p.bytes_in / 1e6, p.bytes_out / 1e6,
                  seconds > 0 ? p.bytes_in / 1e6 / seconds : 0.0);
    std::cerr << line << std::flush;
    drawn_ = true;
  }

 private:
  static bool IsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
  }
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

WriterInput MakeWriterInput(const CreateOptions& o) {
  WriterInput input;
  input.trailer = o.trailer;
  input.stub_path = o.stub.string();
  input.level = o.level;
  input.threads = o.threads;
  // Entries compressed ahead of their turn overflow into scratch files beside --out,
  // each removed as soon as its entry is in the package.
  input.make_overflow_spool = [out = o.out] {
    return std::make_unique<FileSpool>(ScratchPath(out, "entry"));
  };
  for (AddonFile& f : CollectAddonFiles(o.dir)) {
    input.files.emplace_back(std::move(f.EntryName), f.source.string());
  }
  return input;
}

}  // namespace

int RunCreate(const Args& args, std::ostream& out) {
  CreateOptions o = ParseCreate(args);
  CheckPaths(o);
  WriterInput input = MakeWriterInput(o);

  ScratchFile package(o.out);
  {
    // The spool (which removes its file) and the sink close before the rename.
    FileSpool spool(ScratchPath(o.out, "spool"));
    FileSink sink(package.path());
    ProgressLine progress;
    if (progress.shown()) input.progress = [&](const WriteProgress& p) { progress.Draw(p); };
    WritePackage(input, spool, sink);
    sink.Close();
  }
  const auto size = fs::file_size(package.path());
  package.RenameTo(o.out);
  out << "Wrote " << o.out.string() << ": " << input.files.size() << " entries, " << size
      << " bytes\n";
  return kExitOk;
}

}  // namespace addon::pack
