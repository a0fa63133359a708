// `addon-pack create`: packs every file of an add-on folder behind the installer stub.
// The package is written to a scratch file next to --out and renamed at the end, so a
// failure never leaves a partial output behind.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "package/file_io.h"
#include "package/names.h"
#include "package/package_writer.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

struct CreateOptions {
  fs::path stub, out, dir;
  PackageTrailer trailer;
  int level = 9;
};

std::string Quoted(const fs::path& path) { return QuotedForMessage(path.string()); }

int ParseLevel(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
    throw UsageError("--level " + QuotedForMessage(text) + " is not a digit 0-9");
  }
  return text[0] - '0';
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
      ParseArgs(args, {"stub", "name", "version", "kind", "folder", "level", "out"});
  CreateOptions o;
  o.stub = parsed.Required("stub");
  o.trailer.Name = TrailerText(parsed, "name");
  o.trailer.Version = TrailerText(parsed, "version");
  o.trailer.Kind = TrailerText(parsed, "kind");
  o.trailer.Folder = TrailerText(parsed, "folder");
  if (const auto problem = FolderProblem(o.trailer.Folder)) {
    throw UsageError("--folder " + QuotedForMessage(o.trailer.Folder) + " " + *problem);
  }
  if (const auto level = parsed.Optional("level")) o.level = ParseLevel(*level);
  o.out = parsed.Required("out");
  RequirePositional(parsed, 1, "the add-on folder");
  o.dir = parsed.positional[0];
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

WriterInput MakeWriterInput(const CreateOptions& o) {
  WriterInput input;
  input.trailer = o.trailer;
  input.stub_path = o.stub.string();
  input.level = o.level;
  for (AddonFile& f : CollectAddonFiles(o.dir)) {
    input.files.emplace_back(std::move(f.EntryName), f.source.string());
  }
  return input;
}

}  // namespace

int RunCreate(const Args& args, std::ostream& out) {
  CreateOptions o = ParseCreate(args);
  CheckPaths(o);
  const WriterInput input = MakeWriterInput(o);

  ScratchFile package(o.out);
  {
    // The spool (which removes its file) and the sink close before the rename.
    FileSpool spool(ScratchPath(o.out, "spool"));
    FileSink sink(package.path());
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
