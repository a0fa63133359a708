// The containment check over a path resolver.
#include "extraction/containment.h"

#include <stdexcept>
#include <utility>

#include "extraction/windows_path.h"
#include "package/text.h"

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
// below it ("sub \x"), and Windows trims a level differently in the two places: at the
// end of a path it drops every trailing blank and dot, inside a path at most one dot.
// So "sub " would be made as "sub" while its files went to "sub ", and "..." would be
// taken for the folder it lies in while its files went to "..". Such a folder is refused.
void Containment::CheckReachedAsMade(const std::u16string& folder) const {
  std::u16string made = full_path_(folder);
  if (made.empty() || made.back() != u'\\') made += u'\\';
  const std::u16string reached = full_path_(folder + u"\\");
  if (reached != made)
    throw std::runtime_error("Folder " + QuotedUtf8(folder) + " is made as " + QuotedUtf8(made) + " but reached as " +
                             QuotedUtf8(reached));
}

}  // namespace addon
