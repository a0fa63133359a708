// The containment check over a path resolver.
#include "extraction/containment.h"

#include <stdexcept>
#include <utility>

#include "extraction/windows_path.h"
#include "package/names.h"
#include "text/text.h"

namespace addon {
Containment::Containment(const std::u16string& root, FullPath full_path)
    : full_path_(std::move(full_path)), root_(full_path_(root)) {
  if (root_.empty() || root_.back() != u'\\') root_ += u'\\';
}

void Containment::Check(const std::u16string& base, const std::u16string& path, Last last) {
  const auto without_separator = [](std::u16string_view p) {
    return std::u16string(!p.empty() && p.back() == u'\\' ? p.substr(0, p.size() - 1) : p);
  };
  std::u16string p = without_separator(path);
  // The path as given, when no level below `base` stands for it.
  if (p != path || p.size() <= base.size()) CheckOne(path);
  for (bool folder = last == Last::Folder; p.size() > base.size(); p = without_separator(ParentPart(p)), folder = true) {
    if (folder && passed_.contains(p)) break;  // and so every folder above it
    CheckOne(p);
    if (!folder) continue;
    CheckReachedAsMade(p);
    passed_.insert(p);
  }
}

void Containment::CheckOne(const std::u16string& path) const {
  const std::u16string full = full_path_(path);
  if (!FitsMaxPath(full))
    throw std::runtime_error("Cannot get the full path of " + QuotedUtf8(path) + " within MAX_PATH (" +
                             std::to_string(kMaxPath) + " characters): it has " + std::to_string(full.size()));
  if (full.size() + 1 == root_.size() && root_.compare(0, full.size(), full) == 0) return;
  if (full.compare(0, root_.size(), root_) != 0)
    throw std::runtime_error(QuotedUtf8(path) + " resolves to " + QuotedUtf8(full) + ", outside the add-on folder");
}

// A folder is made by its own name ("sub ") but reached as an inner level of the paths
// below it ("sub \x"), and Windows trims a level differently in the two places
// (LevelAsFormed): "sub " would be made as "sub" while its files went to "sub ", and "..."
// would be taken for the folder it lies in. Such a folder is refused, by the same model of
// Windows' trimming that `addon-pack verify` judges names by.
void Containment::CheckReachedAsMade(const std::u16string& folder) const {
  std::size_t start = folder.size();
  while (start > 0 && !IsSeparator(folder[start - 1])) --start;
  const std::u16string_view parent = std::u16string_view(folder).substr(0, start), level = std::u16string_view(folder).substr(start);
  if (ReachedAsMade(level)) return;
  const auto formed = [&](bool at_end) {
    const std::u16string_view named = LevelAsFormed(level, at_end);
    return std::u16string(parent) + std::u16string(named) + (named.empty() ? u"" : u"\\");
  };
  throw std::runtime_error("Folder " + QuotedUtf8(folder) + " is made as " + QuotedUtf8(formed(true)) + " but reached as " +
                           QuotedUtf8(formed(false)));
}

}  // namespace addon
