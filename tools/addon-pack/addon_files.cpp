// Walking an add-on folder into the entries of a package: the walk gathers the files the
// exclude rules leave in, then each gathered name goes through the name checks, every
// problem noted rather than the first one thrown.
#include "tools/addon-pack/addon_files.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

#include "package/file_io.h"
#include "text/message_text.h"
#include "package/names.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// The exclude rules see '/' between levels and UTF-8 in both builds.
std::string GenericText(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
}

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
    throw std::runtime_error(QuotedPath(file) + ": EntryName " + QuotedForMessage(encoding.Shown(name)) + " " +
                             *problem);
  }
  return name;
}

// Windows file names ignore case: two such entries would land in one file.
void NoteCaseTwins(const std::vector<AddonFile>& files, const NameEncoding& encoding,
                   std::vector<std::string>& problems) {
  std::map<std::u32string, const AddonFile*> seen;
  for (const AddonFile& f : files) {
    const auto [it, fresh] = seen.emplace(encoding.CaseKey(f.EntryName), &f);
    if (!fresh) {
      problems.push_back(QuotedPath(it->second->source) + " and " + QuotedPath(f.source) +
                         " differ only in case and would be one file on Windows");
    }
  }
}

// The walk: files below the add-on folder, before their names are checked.
struct GatheredFile {
  fs::path source;
  std::uint64_t size;
  fs::file_time_type modified;
};

class Gatherer {
 public:
  Gatherer(const fs::path& dir, const ExcludeRules& excludes, std::vector<std::string>& problems,
           const StopRequest& stop)
      : dir_(dir), excludes_(excludes), problems_(problems), stop_(stop) {}

  // Returns the number of files gathered below `folder`.
  std::size_t Walk(const fs::path& folder) {
    const std::size_t before = files.size();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) Visit(*it);
    if (error) problems_.push_back("cannot read folder " + QuotedPath(folder) + ": " + error.message());
    return files.size() - before;
  }

  std::vector<GatheredFile> files;
  std::size_t skipped = 0;
  std::vector<Dropped> dropped;
  std::vector<fs::path> empty_folders;
  std::size_t unreadable = 0;

 private:
  // Excludes first: a link an exclude leaves out is never followed, so a dangling one
  // (an editor's lock link, say) is no problem.
  void Visit(const fs::directory_entry& entry) {
    // A folder of many files, or a slow disk, must not hold up a stop request.
    stop_.ThrowIfRequested();
    const fs::path& path = entry.path();
    const std::string below = GenericText(path.lexically_relative(dir_));
    std::error_code error;
    const fs::file_status link = entry.symlink_status(error);
    if (error) {
      problems_.push_back("cannot read " + QuotedPath(path) + ": " + error.message());
      return;
    }
    const bool is_link = fs::is_symlink(link);
    if (is_link && Drop(below, path, false)) return;
    const fs::file_status target = is_link ? entry.status(error) : link;
    if (error) {
      problems_.push_back("cannot read " + QuotedPath(path) + ": " + error.message());
      return;
    }
    const bool is_folder = fs::is_directory(target);
    if (Drop(below, path, is_folder)) return;
    if (is_folder && is_link) {
      problems_.push_back(QuotedPath(path) + " is a link to a folder, which is not followed");
    } else if (is_folder) {
      if (Walk(path) == 0) empty_folders.push_back(path);
    } else if (!fs::is_regular_file(target)) {
      problems_.push_back(QuotedPath(path) + " is neither a file, a folder nor a link to a file");
    } else {
      Gather(path);
    }
  }

  bool Drop(const std::string& below, const fs::path& path, bool is_folder) {
    const auto pattern = excludes_.Match(below, is_folder);
    if (!pattern) return false;
    const std::size_t count = is_folder ? CountFiles(path) : 1;
    skipped += count;
    dropped.push_back({*pattern, path, count});
    return true;
  }

  // Every file is opened here, so an unreadable one is found by the checks (and a dry
  // run), each with the system's reason, not by the first failed read while packing.
  void Gather(const fs::path& path) {
    std::error_code error;
    const std::uint64_t size = fs::file_size(path, error);
    const fs::file_time_type modified = error ? fs::file_time_type() : fs::last_write_time(path, error);
    if (error) {
      problems_.push_back("cannot read " + QuotedPath(path) + ": " + error.message());
      return;
    }
    try {
      const FileSource readable(path);
    } catch (const std::runtime_error& e) {
      problems_.push_back(e.what());
      ++unreadable;
      return;
    }
    files.push_back({path, size, modified});
  }

  // Files below a left-out folder, for the count of skipped files; unreadable parts count 0.
  static std::size_t CountFiles(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_directory(error)) ++count;
    }
    return count;
  }

  const fs::path& dir_;
  const ExcludeRules& excludes_;
  std::vector<std::string>& problems_;
  const StopRequest& stop_;
};

}  // namespace

AddonFiles CollectAddonFiles(const fs::path& dir, const ExcludeRules& excludes,
                             const NameEncoding& encoding, std::vector<std::string>& problems,
                             CodePageHint& hint, const StopRequest& stop) {
  Gatherer gatherer(dir, excludes, problems, stop);
  gatherer.Walk(dir);
  // Problems in a stable order, whatever order the folders list their files in.
  std::sort(gatherer.files.begin(), gatherer.files.end(),
            [](const GatheredFile& a, const GatheredFile& b) { return a.source < b.source; });
  AddonFiles result;
  result.skipped = gatherer.skipped;
  result.dropped = std::move(gatherer.dropped);
  result.empty_folders = std::move(gatherer.empty_folders);
  std::sort(result.empty_folders.begin(), result.empty_folders.end());
  for (const GatheredFile& f : gatherer.files) {
    for (const fs::path& level : f.source.lexically_relative(dir)) hint.Note(PathText(level), true);
    try {
      result.files.push_back({MakeEntryName(dir, f.source, encoding), f.source, f.size, f.modified});
    } catch (const CharacterRefused& e) {
      hint.NoteRefusal();
      problems.push_back(e.what());
    } catch (const std::runtime_error& e) {
      problems.push_back(e.what());
    }
  }
  if (gatherer.files.empty() && gatherer.unreadable == 0) {
    problems.push_back(QuotedPath(dir) + " holds no files" +
                       (result.skipped == 0 ? std::string()
                                            : " but the " + std::to_string(result.skipped) +
                                                  " the exclude rules leave out"));
  }
  std::sort(result.files.begin(), result.files.end(),
            [](const AddonFile& a, const AddonFile& b) { return a.EntryName < b.EntryName; });
  NoteCaseTwins(result.files, encoding, problems);
  return result;
}

}  // namespace addon::pack
