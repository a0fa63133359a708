// The extraction: trailer, target folder, entry list, then one file per entry, read through
// the package walk under the installer's rules.
#include "extraction/extract.h"

#include <stdexcept>

#include "extraction/containment.h"
#include "extraction/folder_path.h"
#include "extraction/installer_file.h"
#include "extraction/staged_file.h"
#include "package/entry_inflater.h"
#include "text/message_text.h"
#include "package/names.h"
#include "package/package_walk.h"
#include "package/pe_signature.h"
#include "text/text.h"
#include "extraction/windows_path.h"
#include "win32/code_page.h"
#include "win32/file.h"

namespace addon {
namespace {

// The package is read through one buffer of this size: large enough that a big entry costs
// few system calls, small enough to stay well inside the memory of a 32-bit process.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// Whole output chunks written to the staged file at once (about 1 MiB). Each write is a
// system call, and under Wine a costly one; a failed entry's staged file vanishes
// anyway, so how the chunks were grouped never shows.
constexpr std::size_t kChunksPerWrite = 64;

// `Folder` or an entry name as the UTF-16 text Windows makes of it. It is converted
// before it is checked, so a double-byte character whose second byte is that of '\' stays
// one character; a text that does not convert would be named by some other file name, so
// it is refused like a name that leaves the add-on folder.
std::u16string SafePathText(const char* what, const std::string& bytes) {
  const auto text = FromAnsiCodePage(bytes);
  if (!text)
    throw std::runtime_error(std::string(what) + " \"" + EscapedForTerminal(bytes) +
                             "\" is no text of the system's code page");
  if (IsRefusedPath(*text)) throw std::runtime_error(std::string(what) + " " + QuotedUtf8(*text) + " leaves the add-on folder");
  return *text;
}

std::u16string TargetFolder(const std::u16string& root, const std::u16string& folder) {
  return folder.empty() ? root : root + u"\\" + folder;
}

// Writes the package's entries below the target folder, one after the other. What is true
// of a folder (where it resolves, that it exists) is worked out once per run, and one
// inflater with its buffer serves every entry, so an entry costs little more than its own
// file's calls.
class EntryWriter {
 public:
  EntryWriter(const std::u16string& root, std::u16string target)
      : inside_(root, win32::FullPathName), target_(std::move(target)), folders_(root), inflater_(kChunksPerWrite) {
    inside_.Check(root, target_, Containment::Last::Folder);
    folders_.Make(target_);
  }

  // The walk checks the entry's size and that its bytes end before the trailer; the name
  // and the path it leads to are the installer's own business. A failure to read or
  // inflate the entry's bytes names the entry and, for damaged data, carries zlib's own
  // words (a failure about its path or file names the file already).
  void Extract(PackageWalk& walk) {
    const WalkEntry entry = walk.NextEntry();
    const std::u16string name = SafePathText("Entry name", std::string(entry.name));
    const std::u16string path = target_ + u"\\" + name;
    inside_.Check(target_, path, Containment::Last::File);
    folders_.Make(ParentPart(path));
    try {
      InflateToFile(path, walk);
    } catch (const InflateError& e) {
      const std::string zlib = inflater_.ZlibMessage();
      throw PackageFlaw(EntryLabel(entry) + ": " + e.what() + (zlib.empty() ? "" : " (" + zlib + ")"), entry.offset);
    } catch (const PackageFlaw& e) {
      throw PackageFlaw(EntryLabel(entry) + ": " + e.what(), e.offset());
    }
  }

 private:
  // Inflates the walk's current entry (one zlib stream) into `file_path`. The file is kept
  // only once the stream has ended with its checksum verified; on any failure it vanishes,
  // and an existing file at `file_path` keeps its content.
  void InflateToFile(const std::u16string& file_path, PackageWalk& walk) {
    StagedFile out(file_path);
    inflater_.Reset();
    const EntryInflater::Sink write = [&out](std::span<const std::uint8_t> chunk) { out.Write(chunk); };
    for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes()) inflater_.Feed(bytes, write);
    inflater_.Finish(write);
    out.Commit();
  }

  Containment inside_;
  const std::u16string target_;
  KnownFolders folders_;
  EntryInflater inflater_;
};

ExtractOutcome ExtractFrom(const std::u16string& root, const std::u16string& package_path) {
  // The walk sees the bytes up to the package's end: in a signed installer, where the
  // certificate table (less the signing tool's padding) begins.
  const InstallerFile file(package_path);
  const SourcePrefix package(file, FindPackageEnd(file));
  PackageWalk walk(package, WalkRules::kInstaller, kReadBlock);
  const auto trailer = walk.ReadTrailer();
  if (!trailer) return {};

  EntryWriter writer(root, TargetFolder(root, SafePathText("Folder", trailer->Folder)));
  ExtractOutcome outcome{.addon = {trailer->Name, trailer->Version, trailer->Kind}};
  const std::size_t count = walk.ReadList();
  for (std::size_t i = 0; i < count; ++i) writer.Extract(walk);
  outcome.entries = static_cast<std::int32_t>(count);
  return outcome;
}

}  // namespace

ExtractOutcome ExtractPackage(const std::u16string& addon_root, const std::u16string& package_path) {
  if (!win32::IsFile(package_path)) return {.file_missing = true, .entries = 0, .addon = {}};
  try {
    return ExtractFrom(WithoutTrailingBackslash(addon_root), package_path);
  } catch (const PackageFlaw& flaw) {
    // The reason names the installer that breaks the format: a user may have run several.
    throw std::runtime_error(QuotedUtf8(package_path) + ": " + flaw.what());
  }
}

}  // namespace addon
