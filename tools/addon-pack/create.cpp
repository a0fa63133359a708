// `addon-pack create`: packs every file of an add-on folder behind the installer stub.
// Every check runs first and every problem is reported at once, before anything is
// written. The package is then written to a scratch file next to --out and renamed at the
// end, so a failure or an interruption never leaves a partial output or a scratch file
// behind. Entries are compressed on every core. A signed stub loses its signature (which
// would not cover the package); the finished installer is what gets signed.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "package/file_io.h"
#include "package/names.h"
#include "package/pe_signature.h"
#include "packing/write_package.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/path_within.h"
#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// Windows paths stop at 260 characters; a Documents folder with the host's add-on root
// below it takes about 100 of them.
constexpr std::size_t kLongPathWarning = 160;

using Problems = std::vector<std::string>;

bool CarriesPackage(const ByteSource& file) {
  const std::uint64_t end = FindPackageEnd(file);
  if (end < kTrailerSize) return false;
  std::vector<std::uint8_t> bytes(kTrailerSize);
  file.ReadAt(end - kTrailerSize, bytes);
  return DecodeTrailer(bytes).has_value();
}

// Whether `path` exists and is a folder (or else a file); notes the problem when not.
bool CheckKind(const fs::path& path, const std::string& named, bool folder, Problems& problems) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    problems.push_back(named + " does not exist");
  } else if (folder ? !fs::is_directory(status) : !fs::is_regular_file(status)) {
    problems.push_back(named + (folder ? " is not a folder" : " is not a file"));
  } else {
    return true;
  }
  return false;
}

// The stub is the bare installer program: a PE file that carries no package yet.
bool CheckStub(const fs::path& stub, Problems& problems) {
  const std::string named = "stub " + QuotedPath(stub);
  if (!CheckKind(stub, named, false, problems)) return false;
  try {
    const FileSource file(stub);
    if (!IsPeFile(file)) {
      problems.push_back(named + " is not a Windows program (it has no PE header)");
    } else if (CarriesPackage(file)) {
      problems.push_back(named + " already carries a package: use the bare installer program");
    }
  } catch (const std::exception& e) {
    problems.push_back(std::string("stub: ") + e.what());
    return false;
  }
  return true;
}

bool CheckFolder(fs::path& dir, Problems& problems) {
  const std::string named = "add-on folder " + QuotedPath(dir);
  if (!CheckKind(dir, named, true, problems)) return false;
  std::error_code error;
  const fs::path canonical = fs::canonical(dir, error);
  if (error) {
    problems.push_back("cannot read " + named + ": " + error.message());
    return false;
  }
  dir = canonical;
  return true;
}

// The output may not overwrite the stub or land in the folder it packs. Compared as
// canonical paths, so links and ".." do not hide it; a bare file name is in the current
// folder.
void CheckOutput(const CreateOptions& o, bool stub_ok, bool dir_ok, Problems& problems) {
  const std::string named = "--out " + QuotedPath(o.out);
  std::error_code error;
  const fs::path out = fs::weakly_canonical(fs::absolute(o.out), error);
  if (error) {
    problems.push_back("cannot use " + named + ": " + error.message());
    return;
  }
  if (fs::is_directory(out)) {
    problems.push_back(named + " is a folder");
  } else if (!fs::is_directory(out.parent_path())) {
    problems.push_back(named + ": its folder does not exist");
  }
  if (stub_ok && IsSameFile(out, fs::canonical(o.stub, error))) {
    problems.push_back(named + " is the stub");
  }
  if (dir_ok && IsWithin(out, o.dir)) {
    problems.push_back(named + " lies inside the add-on folder " + QuotedPath(o.dir));
  }
}

void WarnAboutTexts(const PackageTrailer& t, const Console& console) {
  if (t.Name.empty()) console.Warn("--name is empty: the host will not record the install");
  if (t.Version.empty()) console.Warn("--version is empty: the host will not record the install");
  if (t.Folder.empty()) {
    console.Warn("--folder is empty: the files go straight into the add-on root that every "
                 "add-on shares");
  }
}

void WarnAboutLongPaths(const CreateOptions& o, const AddonFiles& files, const Console& console) {
  const PackageTrailer& t = o.trailer;
  std::size_t warned = 0, more = 0;
  for (const AddonFile& f : files.files) {
    const std::size_t length = (t.Folder.empty() ? 0 : t.Folder.size() + 1) + f.EntryName.size();
    if (length <= kLongPathWarning) continue;
    if (warned++ == kMaxProblemsListed) ++more;
    if (more > 0) continue;
    console.Warn(QuotedForMessage(o.encoding.Shown(f.EntryName)) + " is " + std::to_string(length) +
                 " characters with the folder: below a typical Documents folder it passes "
                 "Windows' 260-character limit");
  }
  if (more > 0) console.Warn("... and " + std::to_string(more) + " more long paths");
}

// Every check, every problem reported at once; nothing is written.
AddonFiles CheckBeforePacking(CreateOptions& o, const Console& console) {
  Problems problems;
  const bool stub_ok = CheckStub(o.stub, problems);
  const bool dir_ok = CheckFolder(o.dir, problems);
  CheckOutput(o, stub_ok, dir_ok, problems);
  AddonFiles files;
  if (dir_ok) files = CollectAddonFiles(o.dir, ExcludeRules(o.excludes), o.encoding, problems);
  WarnAboutTexts(o.trailer, console);
  WarnAboutLongPaths(o, files, console);
  if (!problems.empty()) throw ChecksFailed(std::move(problems));
  return files;
}

std::uint64_t InputBytes(const AddonFiles& files) {
  std::uint64_t total = 0;
  for (const AddonFile& f : files.files) total += f.size;
  return total;
}

WriterInput MakeWriterInput(const CreateOptions& o, const AddonFiles& files) {
  WriterInput input;
  input.trailer = o.trailer;
  input.stub_path = o.stub;
  input.level = o.level;
  input.threads = o.threads;
  for (const AddonFile& f : files.files) input.files.emplace_back(f.EntryName, f.source);
  return input;
}

// Writes the package and returns its size.
std::uint64_t WriteInstaller(const CreateOptions& o, const AddonFiles& files,
                             const Console& console) {
  WriterInput input = MakeWriterInput(o, files);
  ScratchFile package(o.out);
  {
    // The spool (which removes its file) and the sink close before the rename.
    FileSink sink(package.path(), o.out);
    ScratchSpool spool(o.out, "spool");
    // Each file's line (-v) would break the progress line, so -v shows no progress line.
    ProgressLine progress(InputBytes(files), o.verbosity == Verbosity::kNormal);
    std::size_t listed = 0;
    input.progress = [&](const WriteProgress& p) {
      ThrowIfStopRequested();
      for (; listed < p.files_done; ++listed) console.Detail(o.encoding.Shown(input.files[listed].first));
      if (progress.shown()) progress.Draw(p);
    };
    WritePackage(input, spool, sink);
    sink.Close();
  }
  std::error_code error;
  const std::uint64_t size = fs::file_size(package.path(), error);
  if (error) throw std::runtime_error("cannot write " + QuotedPath(o.out) + ": " + error.message());
  package.RenameTo(o.out);
  return size;
}

std::string Counts(const AddonFiles& files) {
  return std::to_string(files.files.size()) + " files packed, " + std::to_string(files.skipped) +
         " skipped, " + std::to_string(InputBytes(files)) + " bytes in";
}

void ListFiles(const AddonFiles& files, const NameEncoding& encoding, std::ostream& out) {
  for (const AddonFile& f : files.files) out << f.size << "  " << encoding.Shown(f.EntryName) << "\n";
}

// WritePackage leaves a signed stub's certificate table out; the author must know to sign
// the finished installer.
void NoteSignedStub(const fs::path& stub, const Console& console) {
  const auto table = FindCertificateTable(FileSource(stub));
  if (!table) return;
  console.Note("note: stub " + QuotedPath(stub) + " is signed; its certificate table (" +
               std::to_string(table->size) + " bytes) is left out. Sign the finished installer.");
}

}  // namespace

int RunCreate(const Args& args, std::ostream& out, std::ostream& err) {
  CreateOptions o = ParseCreateOptions(args);
  const Console console{out, err, o.verbosity};
  const AddonFiles files = CheckBeforePacking(o, console);
  NoteSignedStub(o.stub, console);
  if (o.dry_run) {
    ListFiles(files, o.encoding, out);
    console.Note("dry run, nothing written: " + Counts(files));
    return kExitOk;
  }
  const std::uint64_t size = WriteInstaller(o, files, console);
  console.Note("wrote " + QuotedPath(o.out) + ": " + Counts(files) + ", " + std::to_string(size) +
               " bytes out");
  return kExitOk;
}

}  // namespace addon::pack
