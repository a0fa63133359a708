// The extraction: trailer, target folder, entry list, then one file per entry, read through
// the package walk under the installer's rules.
#include "install/extract.h"

#include <stdexcept>

#include "install/folder_path.h"
#include "install/package_stream.h"
#include "install/staged_file.h"
#include "package/entry_inflater.h"
#include "package/names.h"
#include "package/package_walk.h"
#include "win32/file.h"

namespace addon {
namespace {

// Whole output chunks written to the staged file at once (about 1 MiB). Each write is a
// system call, and under Wine a costly one; a failed entry's staged file is removed
// anyway, so how the chunks were grouped never shows.
constexpr std::size_t kChunksPerWrite = 64;

std::string WithoutTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void RefuseUnsafe(const char* what, const std::string& name) {
  if (IsRefusedPath(name))
    throw std::runtime_error(std::string(what) + " \"" + name + "\" leaves the add-on folder");
}

// Windows normalises paths on its own (trailing dots and spaces, device names such as
// CON), so a name that passes the textual rule may still resolve elsewhere. Every folder
// and file the extraction makes must resolve below the add-on root folder.
class Containment {
 public:
  explicit Containment(const std::string& root) : root_(win32::FullPathName(root)) {
    if (root_.empty() || root_.back() != '\\') root_ += '\\';
  }

  enum class Last { Folder, File };

  // `path` and each of its folders below `base` (a folder already checked); `last` says
  // what `path` itself is.
  void Check(const std::string& base, const std::string& path, Last last) const {
    bool folder = last == Last::Folder;
    for (std::string p = path; p.size() > base.size(); p = ParentPart(p), folder = true) {
      if (p.back() == '\\') p.pop_back();
      if (p.size() <= base.size()) break;
      CheckOne(p);
      if (folder) CheckReachedAsMade(p);
    }
  }

  void CheckOne(const std::string& path) const {
    std::string full = win32::FullPathName(path);
    if (full.size() + 1 == root_.size() && root_.compare(0, full.size(), full) == 0) return;
    if (full.compare(0, root_.size(), root_) != 0)
      throw std::runtime_error("\"" + path + "\" resolves to \"" + full +
                               "\", outside the add-on folder");
  }

  // A folder is made by its own name ("sub ") but reached as an inner level of the paths
  // below it ("sub \x"), and Windows trims a level differently in the two places: at the
  // end of a path it drops every trailing blank and dot, inside a path at most one dot.
  // So "sub " would be made as "sub" while its files went to "sub ", and "..." would be
  // taken for the folder it lies in while its files went to "..". Such a folder is refused.
  void CheckReachedAsMade(const std::string& folder) const {
    std::string made = win32::FullPathName(folder);
    if (made.empty() || made.back() != '\\') made += '\\';
    const std::string reached = win32::FullPathName(folder + "\\");
    if (reached != made)
      throw std::runtime_error("Folder \"" + folder + "\" is made as \"" + made +
                               "\" but reached as \"" + reached + "\"");
  }

 private:
  std::string root_;
};

std::string TargetFolder(const std::string& root, const std::string& folder) {
  return folder.empty() ? root : root + "\\" + folder;
}

// Inflates the bytes of the walk's current entry (one zlib stream) into `file_path`.
// The content goes to a temporary file beside the target, which replaces the target only
// once the stream has ended with its checksum verified; on any failure the temporary
// file is removed and an existing target keeps its content.
void InflateEntryToFile(const std::string& file_path, PackageWalk& walk) {
  CreateFolderPath(ParentPart(file_path));
  StagedFile out(file_path);
  EntryInflater inflater(kChunksPerWrite);
  const EntryInflater::Sink write = [&out](std::span<const std::uint8_t> chunk) {
    out.Write(chunk);
  };
  for (auto bytes = walk.EntryBytes(); !bytes.empty(); bytes = walk.EntryBytes())
    inflater.Feed(bytes, write);
  inflater.Finish(write);
  out.Commit();
}

// The walk checks the entry's size and that its bytes end before the trailer; the name
// and the path it leads to are the installer's own business.
void ExtractEntry(PackageWalk& walk, const Containment& inside, const std::string& target) {
  const WalkEntry entry = walk.NextEntry();
  const std::string name(entry.name);
  RefuseUnsafe("Entry name", name);
  const std::string path = target + "\\" + name;
  inside.Check(target, path, Containment::Last::File);
  InflateEntryToFile(path, walk);
}

}  // namespace

ExtractOutcome ExtractPackage(const std::string& addon_root, const std::string& package_path) {
  if (!win32::IsFile(package_path)) return {.file_missing = true};
  const std::string root = WithoutTrailingBackslash(addon_root);
  PackageStream package(package_path);
  PackageWalk walk(package, WalkRules::kInstaller);
  const auto trailer = walk.ReadTrailer();
  if (!trailer) return {};

  RefuseUnsafe("Folder", trailer->Folder);
  const Containment inside(root);
  const std::string target = TargetFolder(root, trailer->Folder);
  inside.Check(root, target, Containment::Last::Folder);
  if (!win32::IsFolder(target)) CreateFolderPath(target);

  ExtractOutcome outcome{.addon = {trailer->Name, trailer->Version, trailer->Kind}};
  const std::size_t count = walk.ReadList();
  for (std::size_t i = 0; i < count; ++i) ExtractEntry(walk, inside, target);
  outcome.entries = static_cast<std::int32_t>(count);
  return outcome;
}

}  // namespace addon
