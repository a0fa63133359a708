// The extraction: trailer, target folder, entry list, then one file per entry.
#include "package/extract.h"

#include <stdexcept>
#include <vector>

#include "package/addon_info.h"
#include "package/entry_inflater.h"
#include "package/entry_list.h"
#include "package/folder_path.h"
#include "package/names.h"
#include "package/package_stream.h"
#include "package/staged_file.h"
#include "win32/file.h"
#include "win32/ui.h"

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

std::int32_t ReadListLength(PackageStream& package) {
  std::uint8_t bytes[4];
  if (package.Remaining() < sizeof bytes)
    throw std::runtime_error("Fewer than 4 bytes at the entry list offset");
  package.ReadExact(bytes);
  return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string ReadListText(PackageStream& package) {
  const std::int32_t length = ReadListLength(package);
  if (length <= 0)
    throw std::runtime_error("Entry list length " + std::to_string(length) + " is not positive");
  if (package.Remaining() < static_cast<std::uint32_t>(length))
    throw std::runtime_error("Stream read error");
  std::string text(static_cast<std::size_t>(length), '\0');
  package.ReadExact({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  return text;
}

std::uint32_t EntrySizeOf(const ListLine& line, std::size_t index) {
  const std::int32_t size = ReadSizeText(line.SizeText);
  if (size <= 0)
    throw std::runtime_error("Entry " + std::to_string(index + 1) + " has no valid size (\"" +
                             std::string(line.SizeText) + "\")");
  return static_cast<std::uint32_t>(size);
}

void ExtractEntry(PackageStream& package, const Containment& inside,
                  const std::string& target, const ListLine& line, std::size_t index) {
  const std::uint32_t size = EntrySizeOf(line, index);
  if (package.Remaining() < size) throw std::runtime_error("Stream read error");
  const std::string name(line.EntryName);
  RefuseUnsafe("Entry name", name);
  const std::string path = target + "\\" + name;
  inside.Check(target, path, Containment::Last::File);
  InflateEntryToFile(path, package, size);
}

}  // namespace

std::int64_t InflateEntryToFile(const std::string& file_path, PackageStream& source,
                                std::uint32_t entry_size) {
  CreateFolderPath(ParentPart(file_path));
  StagedFile out(file_path);
  EntryInflater inflater(kChunksPerWrite);
  const EntryInflater::Sink write = [&out](std::span<const std::uint8_t> chunk) {
    out.Write(chunk);
  };
  for (std::uint32_t left = entry_size; left > 0;) {
    const auto chunk = source.Next(left);
    if (chunk.empty()) throw std::runtime_error("Stream read error");
    inflater.Feed(chunk, write);
    left -= static_cast<std::uint32_t>(chunk.size());
  }
  inflater.Finish(write);
  return out.Commit();
}

std::int32_t ExtractPackage(const std::string& addon_root, const std::string& package_path) {
  if (!win32::IsFile(package_path)) {
    win32::ShowMessage("The file folder does not exist!", "Warning");
    return 0;
  }
  const std::string root = WithoutTrailingBackslash(addon_root);
  PackageStream package(package_path);
  const auto trailer = package.ReadTrailer();
  if (!trailer) return 0;

  RefuseUnsafe("Folder", trailer->Folder);
  const Containment inside(root);
  const std::string target = TargetFolder(root, trailer->Folder);
  inside.Check(root, target, Containment::Last::Folder);
  if (!win32::IsFolder(target)) CreateFolderPath(target);

  AddonInfo = {trailer->Name, trailer->Version, trailer->Kind};

  package.SeekToList(trailer->DataOffset);
  const std::string list_text = ReadListText(package);
  const auto lines = SplitListText(list_text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    ExtractEntry(package, inside, target, SplitListLine(lines[i]), i);
  return static_cast<std::int32_t>(lines.size());
}

}  // namespace addon
