// `addon-pack create`: packs every file of an add-on folder behind the installer stub.
// Every check runs first and every problem is reported at once, before anything is
// written. The package is then written to a scratch file next to --out and renamed at the
// end, so a failure or an interruption never leaves a partial output or a scratch file
// behind. Entries are compressed on every core. A signed stub loses its signature (which
// would not cover the package); the finished installer is what gets signed.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "package/file_io.h"
#include "text/message_text.h"
#include "package/names.h"
#include "package/pe_image.h"
#include "package/pe_signature.h"
#include "text/text.h"
#include "packing/installer_identity.h"
#include "packing/write_package.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/create_steps.h"
#include "tools/addon-pack/exclude_rules.h"
#include "tools/addon-pack/path_within.h"
#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/sign_command.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// Windows paths stop at 260 characters; a Documents folder with the host's add-on root
// below it takes about 100 of them.
constexpr std::size_t kLongPathWarning = 160;

using Problems = std::vector<std::string>;

constexpr char kInstallerDescription[] = "Orvalin add-on installer";

std::u16string Utf16(const std::string& utf8) { return EncodeUtf16(DecodeUtf8Replacing(utf8)); }

// The version resource's texts from the options as given; the description names the add-on.
InstallerIdentity IdentityOf(const CreateOptions& o) {
  InstallerIdentity identity;
  identity.product_name = Utf16(o.identity.name);
  identity.product_version = Utf16(o.identity.version);
  const std::string& name = o.identity.name;
  identity.description =
      Utf16(name.empty() ? std::string(kInstallerDescription) : name + " (" + kInstallerDescription + ")");
  identity.original_filename = Utf16(PathText(o.out.filename()));
  identity.company = Utf16(o.identity.publisher);
  identity.copyright = Utf16(o.identity.copyright);
  identity.file_version = FileVersionNumbers(o.identity.version);
  identity.icon = o.identity.icon_bytes;
  return identity;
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

// The author's icon, read and held for writing: a file that is no icon is a problem.
void CheckIcon(CreateOptions& o, Problems& problems) {
  const std::string named = "--icon " + QuotedPath(*o.identity.icon);
  if (!CheckKind(*o.identity.icon, named, false, problems)) return;
  try {
    const FileSource file(*o.identity.icon);
    std::vector<std::uint8_t> bytes(file.Size());
    file.ReadAt(0, bytes);
    ParseIconFile(bytes);
    o.identity.icon_bytes = std::move(bytes);
  } catch (const std::exception& e) {
    problems.push_back(named + " " + e.what());
  }
}

// Whether the stub can carry the add-on's identity: a program whose headers the packer
// can rewrite. A stub without an optional header (no program Windows would start) goes in
// as it is, unless the author asked for what only the identity carries.
void CheckIdentity(CreateOptions& o, bool stub_ok, Problems& problems) {
  if (o.identity.icon) CheckIcon(o, problems);
  if (!stub_ok) return;
  try {
    const FileSource file(o.stub);
    if (!ReadPeHeaders(file)) {
      if (o.identity.icon || !o.identity.publisher.empty() || !o.identity.copyright.empty()) {
        problems.push_back("stub " + QuotedPath(o.stub) +
                           " has no optional header to carry the version resource and icon");
      }
      return;
    }
    const UnsignedImage image(file);
    std::vector<std::uint8_t> bytes(image.Size());
    image.ReadAt(0, bytes);
    WriteIdentity(bytes, IdentityOf(o));
    o.identity.written = true;
  } catch (const std::exception& e) {
    problems.push_back("stub " + QuotedPath(o.stub) + ": " + e.what());
  }
}

// The add-on folder as a canonical path, for comparing; messages keep the user's spelling.
std::optional<fs::path> CheckFolder(const fs::path& dir, Problems& problems) {
  const std::string named = "add-on folder " + QuotedPath(dir);
  if (!CheckKind(dir, named, true, problems)) return std::nullopt;
  std::error_code error;
  const fs::path canonical = fs::canonical(dir, error);
  if (error) {
    problems.push_back("cannot read " + named + ": " + error.message());
    return std::nullopt;
  }
  return canonical;
}

ExcludeRules ExcludesOf(const CreateOptions& o) {
  ExcludeRules rules;
  if (o.default_excludes) {
    for (const std::string& pattern : kDefaultExcludes) rules.Add(pattern, true);
  } else {
    rules.Add(kProjectFileExclude, true);
  }
  for (const CreateOptions::Exclude& exclude : o.excludes) rules.Add(exclude.pattern, NamesIgnoreCase());
  return rules;
}

// Whether `out` lies in a folder below `dir` that an exclude leaves out, where it is never
// packed: a build's "dist/" folder, say.
bool InExcludedFolder(const fs::path& out, const fs::path& dir, const ExcludeRules& excludes) {
  std::string below;
  for (const fs::path& level : out.parent_path().lexically_relative(dir)) {
    if (level == ".") continue;
    below += (below.empty() ? "" : "/") + PathText(level);
    if (excludes.Excludes(below, true)) return true;
  }
  return false;
}

// The output may not overwrite the stub or land in the folder it packs, unless in a folder
// of it left out. Compared as canonical paths, so links and ".." do not hide it; a bare
// file name is in the current folder.
void CheckOutput(const CreateOptions& o, bool stub_ok, const std::optional<fs::path>& dir,
                 const ExcludeRules& excludes, Problems& problems) {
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
  if (dir && IsWithin(out, *dir) && !InExcludedFolder(out, *dir, excludes)) {
    problems.push_back(named + " lies inside the add-on folder " + QuotedPath(o.dir));
  }
}

void WarnAboutTexts(const PackageTrailer& t, Problems& warnings) {
  if (t.Name.empty()) warnings.push_back("--name is empty: the host will not record the install");
  if (t.Version.empty()) warnings.push_back("--version is empty: the host will not record the install");
  if (t.Folder.empty()) {
    warnings.push_back("--folder is empty: the files go straight into the add-on root that every "
                       "add-on shares");
  }
}

void WarnAboutLongPaths(const CreateOptions& o, const AddonFiles& files, Problems& warnings) {
  const PackageTrailer& t = o.trailer;
  std::size_t warned = 0, more = 0;
  for (const AddonFile& f : files.files) {
    const std::size_t length = (t.Folder.empty() ? 0 : t.Folder.size() + 1) + f.EntryName.size();
    if (length <= kLongPathWarning) continue;
    if (warned++ == kMaxProblemsListed) ++more;
    if (more > 0) continue;
    warnings.push_back(QuotedForMessage(o.encoding.Shown(f.EntryName)) + " is " + std::to_string(length) +
                       " characters with the folder: below a typical Documents folder it passes "
                       "Windows' 260-character limit");
  }
  if (more > 0) warnings.push_back("... and " + Counted(more, "more long path"));
}

// The excludes given (flags and project file) that left out nothing: a mistyped pattern
// packs what it was meant to keep out.
void WarnAboutUnusedExcludes(const CreateOptions& o, const ExcludeRules& excludes,
                             const AddonFiles& files, Problems& warnings) {
  std::vector<bool> used(excludes.patterns().size());
  for (const Dropped& d : files.dropped) used[d.pattern] = true;
  const std::size_t first_given = excludes.patterns().size() - o.excludes.size();
  for (std::size_t i = first_given; i < used.size(); ++i) {
    if (used[i]) continue;
    const std::string& text = excludes.patterns()[i].text;
    const std::string& label = o.excludes[i - first_given].label;
    warnings.push_back(label + " " + QuotedForMessage(text) + " left out nothing" +
                       (text.find('[') != std::string::npos ? " ('[' is matched as itself)" : ""));
  }
}

// What each exclude left out (-v and --dry-run), and the folders the package cannot carry.
void ReportLeftOut(const CreateOptions& o, const AddonFiles& files, const Console& console) {
  if (o.dry_run || o.verbosity == Verbosity::kVerbose) {
    const ExcludeRules excludes = ExcludesOf(o);
    for (const Dropped& d : files.dropped) {
      console.Note("left out by exclude " + QuotedForMessage(excludes.patterns()[d.pattern].text) +
                   ": " + QuotedPath(d.path) + (d.files == 1 ? "" : " (" + Counted(d.files, "file") + ")"));
    }
  }
  for (const fs::path& folder : files.empty_folders) {
    console.Note("folder " + QuotedPath(folder) +
                 " is left out: it holds no file to pack, and a package carries files only");
  }
}

// Scratch files of the packer's own naming that a killed run left beside the output. They
// may belong to a run still going, so they are named, not removed.
void WarnAboutLeftovers(const fs::path& out, Problems& warnings) {
  for (const fs::path& leftover : ScratchLeftovers(out)) {
    warnings.push_back(QuotedPath(leftover) +
                       " looks like a scratch file of an interrupted addon-pack run; remove it unless a "
                       "run is still writing it");
  }
}

// Warnings go out as they are, or with -W join the problems, each marked as a warning.
void ReportWarnings(const CreateOptions& o, const Problems& warnings, const Console& console,
                    Problems& problems) {
  for (const std::string& warning : warnings) {
    if (o.warnings_as_errors) {
      problems.push_back("warning: " + warning);
    } else {
      console.Warn(warning);
    }
  }
}

}  // namespace

AddonFiles CheckBeforePacking(CreateOptions& o, const Console& console, const StopRequest& stop) {
  Problems problems = o.file_problems;
  problems.insert(problems.end(), o.refused_texts.begin(), o.refused_texts.end());
  const ExcludeRules excludes = ExcludesOf(o);
  const bool stub_ok = CheckStub(o.stub, problems);
  CheckIdentity(o, stub_ok, problems);
  const std::optional<fs::path> dir = CheckFolder(o.dir, problems);
  CheckOutput(o, stub_ok, dir, excludes, problems);
  AddonFiles files;
  Problems warnings;
  if (dir) {
    files = CollectAddonFiles(o.dir, excludes, o.encoding, problems, o.hint, stop);
    WarnAboutUnusedExcludes(o, excludes, files, warnings);
  }
  // A refused text is left empty in the trailer, which is no reason to warn of it; nor is
  // one of the project file's, refused for its value.
  if (o.refused_texts.empty() && o.file_problems.empty()) WarnAboutTexts(o.trailer, warnings);
  WarnAboutLongPaths(o, files, warnings);
  if (!o.dry_run) WarnAboutLeftovers(o.out, warnings);
  ReportWarnings(o, warnings, console, problems);
  if (!problems.empty()) throw ChecksFailed(std::move(problems), o.hint.Text(o.encoding.code_page()));
  return files;
}

std::uint64_t InputBytes(const AddonFiles& files) {
  std::uint64_t total = 0;
  for (const AddonFile& f : files.files) total += f.size;
  return total;
}

namespace {

WriterInput MakeWriterInput(const CreateOptions& o, const AddonFiles& files) {
  WriterInput input;
  input.trailer = o.trailer;
  input.stub_path = o.stub;
  input.level = o.level;
  input.threads = o.threads;
  if (o.identity.written) {
    input.rewrite_stub = [identity = IdentityOf(o)](std::span<const std::uint8_t> stub) {
      return WriteIdentity(stub, identity);
    };
  }
  for (const AddonFile& f : files.files) input.files.emplace_back(f.EntryName, f.source);
  return input;
}

// A file that changed after the checks looked at it (it grows while an editor or a
// build writes it, say) may have been packed half old, half new.
void CheckUnchanged(const AddonFiles& files) {
  Problems problems;
  for (const AddonFile& f : files.files) {
    std::error_code error;
    const std::uint64_t size = fs::file_size(f.source, error);
    const fs::file_time_type modified = error ? fs::file_time_type() : fs::last_write_time(f.source, error);
    if (error) {
      problems.push_back("cannot read " + QuotedPath(f.source) + " after packing it: " + error.message());
    } else if (size != f.size) {
      problems.push_back(QuotedPath(f.source) + " changed while it was packed (" + std::to_string(f.size) +
                         " bytes, then " + std::to_string(size) + ")");
    } else if (modified != f.modified) {
      problems.push_back(QuotedPath(f.source) + " changed while it was packed (modified again)");
    }
  }
  if (!problems.empty()) throw ChecksFailed(std::move(problems));
}

}  // namespace

namespace {

// The finished installer under a name of its own beside --out, for the command to sign in
// place; renamed onto --out once it carries its signature and its package, removed if not.
std::uint64_t SignAndCommit(const CreateOptions& o, ScratchOutput& package) {
  const TemporaryFileMark signing(ScratchPath(o.out, "sign"));
  try {
    package.Commit(signing.path());
    SignInstaller(o.sign_command, signing.path());
    const std::uint64_t size = fs::file_size(signing.path());
    fs::rename(signing.path(), o.out);
    return size;
  } catch (...) {
    std::error_code ignored;
    fs::remove(signing.path(), ignored);
    throw;
  }
}

}  // namespace

std::uint64_t WriteInstaller(const CreateOptions& o, const AddonFiles& files, const Console& console,
                             const PackProgress& progress, const StopRequest& stop) {
  WriterInput input = MakeWriterInput(o, files);
  ScratchOutput package(o.out);
  {
    // The spool goes before the rename.
    ScratchSpool spool(o.out, "spool", stop);
    std::size_t listed = 0;
    input.progress = [&](const WriteProgress& p) {
      stop.ThrowIfRequested();
      for (; listed < p.files_done; ++listed) console.Detail(o.encoding.Shown(input.files[listed].first));
      if (progress) progress(p);
    };
    WritePackage(input, spool, package);
  }
  CheckUnchanged(files);
  const std::uint64_t size = package.Size();
  if (o.sign_command.empty()) {
    package.Commit();
    return size;
  }
  return SignAndCommit(o, package);
}

namespace {


void ListFiles(const AddonFiles& files, const NameEncoding& encoding, std::ostream& out) {
  for (const AddonFile& f : files.files) out << f.size << "  " << encoding.Shown(f.EntryName) << "\n";
}

// WritePackage leaves a signed stub's certificate table out; the author must know to sign
// the finished installer.
void NoteSignedStub(const fs::path& stub, const Console& console) {
  const auto table = FindCertificateTable(FileSource(stub));
  if (!table) return;
  console.Note("note: stub " + QuotedPath(stub) + " is signed; its certificate table (" +
               SizeAndBytes(table->size) + ") is left out. Sign the finished installer.");
}

}  // namespace

std::string Counts(const AddonFiles& files) {
  return Counted(files.files.size(), "file") + " packed, " + std::to_string(files.skipped) + " skipped, " +
         SizeAndBytes(InputBytes(files)) + " in";
}

void NoteBeforeWriting(const CreateOptions& o, const AddonFiles& files, const Console& console) {
  NoteSignedStub(o.stub, console);
  ReportLeftOut(o, files, console);
}

namespace {

// Which values came from the project file, before the checks: a value of it may be what
// they refuse.
void NoteProjectFile(const CreateOptions& o, const Console& console) {
  if (!o.dry_run && o.verbosity != Verbosity::kVerbose) return;
  for (const std::string& note : o.file_notes) console.Note(note);
}

}  // namespace

std::optional<std::string> ReadProjectFileBytes(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // A file that cannot be looked at is not taken for no file: its values would be lost.
  if (status.type() == fs::file_type::none) {
    throw std::runtime_error("cannot read " + QuotedPath(file) + ": " + error.message());
  }
  if (!fs::exists(status)) return std::nullopt;
  if (!fs::is_regular_file(status)) throw std::runtime_error(QuotedPath(file) + " is not a file");
  const FileSource source(file);
  std::string bytes(source.Size(), '\0');
  source.ReadAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  return bytes;
}

int RunCreate(const Args& args, std::ostream& out, std::ostream& err) {
  CreateOptions o = ParseCreateOptions(args, ReadProjectFileBytes);
  const Console console{out, err, o.verbosity};
  NoteProjectFile(o, console);
  // Its interrupt handler (RemoveTemporaryFilesOnInterrupt) stops the console's one build.
  const StopRequest& stop = ConsoleStopRequest();
  const AddonFiles files = CheckBeforePacking(o, console, stop);
  if (o.dry_run) {
    NoteSignedStub(o.stub, console);
    ListFiles(files, o.encoding, out);
    console.Note("dry run, nothing written: " + Counts(files));
    ReportLeftOut(o, files, console);
    return kExitOk;
  }
  NoteBeforeWriting(o, files, console);
  std::uint64_t size = 0;
  {
    // Each file's line (-v) would break the progress line, so -v shows no progress line.
    ProgressLine line(InputBytes(files), o.verbosity == Verbosity::kNormal);
    size = WriteInstaller(o, files, console, [&](const WriteProgress& p) {
      if (line.shown()) line.Draw(p);
    }, stop);
  }
  console.Note("wrote " + QuotedPath(o.out) + ": " + Counts(files) + ", " + SizeAndBytes(size) + " out");
  return kExitOk;
}

}  // namespace addon::pack
