// `addon-pack create`: packs every file of an add-on folder behind the installer stub.
// The package is written to a scratch file next to --out and renamed at the end, so a
// failure never leaves a partial output behind. Entries are compressed on every core.
// A signed stub loses its signature (which would not cover the package); the finished
// installer is what gets signed.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "package/file_io.h"
#include "package/pe_signature.h"
#include "package/write_package.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/scratch_file.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// True when `path` is `folder` or lies below it; both canonical. Level by level as the
// file system matches names (on Windows ignoring case).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || !SameLevel(*p, *f)) return false;
  }
  return true;
}

bool IsSameFile(const fs::path& a, const fs::path& b) { return IsWithin(a, b) && IsWithin(b, a); }

void Require(bool holds, const std::string& problem) {
  if (!holds) throw std::runtime_error(problem);
}

// The stub and the folder must exist; the output may not overwrite the stub or land in
// the folder it packs. Compared as canonical paths, so links and ".." do not hide it.
void CheckPaths(CreateOptions& o) {
  Require(fs::exists(o.stub), "stub " + QuotedPath(o.stub) + " does not exist");
  Require(fs::is_regular_file(o.stub), "stub " + QuotedPath(o.stub) + " is not a file");
  Require(fs::exists(o.dir), "add-on folder " + QuotedPath(o.dir) + " does not exist");
  Require(fs::is_directory(o.dir), "add-on folder " + QuotedPath(o.dir) + " is not a folder");
  o.dir = fs::canonical(o.dir);
  // Made absolute first: a bare "setup.exe" has no existing prefix to anchor it.
  const fs::path out = fs::weakly_canonical(fs::absolute(o.out));
  const std::string named_out = "--out " + QuotedPath(o.out);
  Require(!fs::is_directory(out), named_out + " is a folder");
  Require(fs::is_directory(out.parent_path()), named_out + ": its folder does not exist");
  Require(!IsSameFile(out, fs::canonical(o.stub)), named_out + " is the stub");
  Require(!IsWithin(out, o.dir), named_out + " lies inside the add-on folder " + QuotedPath(o.dir));
}

WriterInput MakeWriterInput(const CreateOptions& o) {
  WriterInput input;
  input.trailer = o.trailer;
  input.stub_path = o.stub;
  input.level = o.level;
  input.threads = o.threads;
  // Entries compressed ahead of their turn overflow into scratch files beside --out,
  // each removed as soon as its entry is in the package.
  input.make_overflow_spool = [out = o.out] {
    return std::make_unique<FileSpool>(ScratchPath(out, "entry"));
  };
  for (AddonFile& f : CollectAddonFiles(o.dir, o.encoding)) {
    input.files.emplace_back(std::move(f.EntryName), f.source);
  }
  return input;
}

// WritePackage leaves a signed stub's certificate table out; the author must know to sign
// the finished installer.
void NoteSignedStub(const fs::path& stub, std::ostream& err) {
  const auto table = FindCertificateTable(FileSource(stub));
  if (!table) return;
  err << "addon-pack: note: stub " << QuotedPath(stub) << " is signed; its certificate table ("
      << table->size << " bytes) is left out. Sign the finished installer.\n";
}

}  // namespace

int RunCreate(const Args& args, std::ostream& out, std::ostream& err) {
  CreateOptions o = ParseCreateOptions(args);
  CheckPaths(o);
  WriterInput input = MakeWriterInput(o);
  NoteSignedStub(o.stub, err);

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
  out << "Wrote " << PathText(o.out) << ": " << input.files.size() << " entries, " << size
      << " bytes\n";
  return kExitOk;
}

}  // namespace addon::pack
