// Walking an add-on folder into the entries of a package.
#include "tools/addon-pack/addon_files.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "package/file_io.h"
#include "package/names.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// One level of the EntryName. On Linux a '\' is an ordinary character of a file name,
// but the installer would read it as a folder level of its own.
std::string EntryLevel(const fs::path& level, const fs::path& file,
                       const NameEncoding& encoding) {
  std::string text = encoding.Path(PathText(level), QuotedPath(file));
  if (text.find('\\') != std::string::npos) {
    throw std::runtime_error(
        QuotedPath(file) + ": the file name holds a '\\', which the installer reads as a folder level");
  }
  return text;
}

std::string MakeEntryName(const fs::path& dir, const fs::path& file,
                          const NameEncoding& encoding) {
  std::string name;
  for (const fs::path& level : file.lexically_relative(dir)) {
    if (!name.empty()) name += '\\';
    name += EntryLevel(level, file, encoding);
  }
  if (const auto problem = EntryNameProblem(name)) {
    throw std::runtime_error(QuotedPath(file) + ": EntryName " + QuotedForMessage(name) + " " +
                             *problem);
  }
  return name;
}

// Windows file names ignore case: two such entries would land in one file.
void RefuseCaseTwins(const std::vector<AddonFile>& files, const NameEncoding& encoding) {
  std::map<std::u32string, const AddonFile*> seen;
  for (const AddonFile& f : files) {
    const auto [it, fresh] = seen.emplace(encoding.CaseKey(f.EntryName), &f);
    if (!fresh) {
      throw std::runtime_error(QuotedPath(it->second->source) + " and " + QuotedPath(f.source) +
                               " differ only in case and would be one file on Windows");
    }
  }
}

}  // namespace

std::vector<AddonFile> CollectAddonFiles(const fs::path& dir, const NameEncoding& encoding) {
  std::vector<AddonFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const fs::path& path = entry.path();
    if (entry.is_symlink() && entry.is_directory()) {
      throw std::runtime_error(QuotedPath(path) + " is a link to a folder, which is not followed");
    }
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) {
      throw std::runtime_error(QuotedPath(path) + " is neither a file, a folder nor a link to a file");
    }
    files.push_back({MakeEntryName(dir, path, encoding), path});
  }
  if (files.empty()) throw std::runtime_error(QuotedPath(dir) + " holds no files");
  std::sort(files.begin(), files.end(),
            [](const AddonFile& a, const AddonFile& b) { return a.EntryName < b.EntryName; });
  RefuseCaseTwins(files, encoding);
  return files;
}

}  // namespace addon::pack
