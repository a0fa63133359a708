// The installer's rules for names, as findings, beside the layout the package walk reads.
#include "package/package_review.h"

#include <map>
#include <set>
#include <string_view>

#include "text/message_text.h"
#include "package/names.h"

namespace addon {
namespace {

// Entries are numbered from 1 in messages, as EntryLabel in the package walk does: index 0 reads
// as "entry 1". A finding and a layout problem thus give the same entry the same number.
std::string Label(std::size_t index, const std::string& name, const NameDecoding& encoding) {
  return "entry " + std::to_string(index + 1) + " " + QuotedForMessage(encoding.Shown(name));
}

// The shortest add-on root folder there is, "C:\Varnek\Orvalin\addons" below a Documents
// folder that is a drive's root: a path longer than MAX_PATH below it fails everywhere.
constexpr std::size_t kShortestRoot = 24;
// MAX_PATH, which counts the terminating zero.
constexpr std::size_t kMaxPathLength = 260;

// An empty level passes too, since nothing in it is other than a dot or a blank.
bool AllDotsAndBlanks(std::string_view level) {
  return level.find_first_not_of(". ") == std::string::npos;
}

// Characters, as Windows counts a path; bytes where the code page reads none.
std::size_t Characters(const std::string& text, const NameDecoding& encoding) {
  // A double-byte character counts once here although it takes two bytes in `text`.
  const auto decoded = encoding.Decoded(text);
  return decoded ? decoded->size() : text.size();
}

constexpr const char* kMadeAsOther =
    "has a level Windows would make under another name than the one it is reached by (a level ending "
    "in a blank, in dots after a blank, or in more than one dot)";

// A name whose last level is "." stands for the folder it lies in ("sub\." is "sub"): the
// installer makes that folder, then cannot make a file of the same path.
constexpr const char* kFolderItLiesIn =
    "ends in a '.' level, which Windows takes for the folder it lies in, where no file can be written";

// Takes the name as stored, because AsWindowsTakesIt drops the "." level and would turn "sub\."
// into the sound-looking "sub".
bool EndsInDotLevel(const std::string& name) { return name == "." || name.ends_with("\\."); }

// How Windows compares the name; bytes the code page does not read (the installer refuses
// those names on its own) are compared as they are.
std::u32string Key(const std::string& name, const NameDecoding& encoding) {
  try {
    return encoding.CaseKey(name);
  } catch (const std::exception&) {
    std::u32string bytes;
    // The cast keeps a byte above 7F from being sign-extended where char is signed: E9 becomes
    // U+00E9, not FFFFFFE9.
    for (const char c : name) bytes += static_cast<unsigned char>(c);
    return bytes;
  }
}

}  // namespace

// Walks the levels once, rebuilding the path as it goes. With `last_is_file`, "a.\.\b. " gives
// "a\b": "a." loses its dot, "." is dropped, and "b. " loses its dot and blank. "a \b" gives
// nullopt, because the folder would be made as "a" but reached as "a ". An empty path comes back
// empty.
std::optional<std::string> AsWindowsTakesIt(const std::string& path, bool last_is_file) {
  std::string taken;
  // Counts levels rather than testing whether `taken` is empty, so that an empty first level keeps
  // its separator: "\a" stays "\a" for the name rules to refuse.
  std::size_t kept = 0;  // levels so far
  std::size_t start = 0;
  for (bool last = false; !last;) {
    const std::size_t end = path.find('\\', start);
    last = end == std::string::npos;
    const std::string_view level = std::string_view(path).substr(start, last ? std::string::npos : end - start);
    // On the last level `end` is npos and this wraps to 0, which does no harm because the loop
    // ends before `start` is used again.
    start = end + 1;
    if (level == ".") continue;
    std::string_view as_taken = level;
    // These levels are kept whole so that the name rules still see them. LevelAsFormed would
    // shorten a last level of "..." to nothing.
    if (level != ".." && !AllDotsAndBlanks(level)) {
      // The last level of the Folder counts as a folder level as well, since every entry's path
      // goes on below it.
      const bool file = last && last_is_file;
      if (!file && !ReachedAsMade(level)) return std::nullopt;
      as_taken = LevelAsFormed(level, true);
    }
    taken += (kept++ == 0 ? "" : "\\") + std::string(as_taken);
  }
  return taken;
}

// Findings come out with the Folder's first, then by entry in list order. Each error about an
// entry ends its turn, so an entry has at most one error, though an "installs as" warning may
// stand before it. Finding::entry is the index in `names`.
std::vector<Finding> ReviewNames(const std::string& folder, const std::vector<std::string>& names,
                                 const NameDecoding& encoding) {
  std::vector<Finding> findings;
  const std::string folder_label = "Folder " + QuotedForMessage(encoding.Shown(folder));
  const std::optional<std::string> folder_taken = AsWindowsTakesIt(folder, false);
  if (!folder_taken) {
    findings.push_back({true, std::nullopt, folder_label + " " + kMadeAsOther, FindingKind::kName});
  } else if (const auto problem = FolderProblem(*folder_taken)) {
    findings.push_back({true, std::nullopt, folder_label + " " + *problem, FindingKind::kName});
  } else if (IsRefusedPath(folder)) {
    // The installer holds the text as stored to its rule: "\." is refused, not taken for "".
    findings.push_back({true, std::nullopt, folder_label + " " + FolderProblem(folder).value_or("is refused"),
                        FindingKind::kName});
  } else if (*folder_taken != folder) {
    findings.push_back({false, std::nullopt, folder_label + " installs as " + QuotedForMessage(encoding.Shown(*folder_taken)) +
                                                 ": Windows drops '.' levels and the dots a folder's name ends in",
                        FindingKind::kInstallsAs});
  }
  // A Folder without a taken form is measured as stored, so the names can still be judged after
  // the Folder has failed.
  const std::size_t folder_length = Characters(folder_taken.value_or(folder), encoding);
  // Folders the installer makes for each name, as Windows compares them.
  std::vector<std::optional<std::string>> taken_names;
  // Keeps one element for each name, nullopt included, so that both lists share their indexes.
  for (const std::string& name : names) taken_names.push_back(AsWindowsTakesIt(name, true));
  // Filled from all names before any is judged, so a clash is found whichever of the two entries
  // comes first. "a\b\c" adds "a" and "a\b"; emplace keeps the first entry that needs a folder.
  std::map<std::u32string, std::size_t> folders;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!taken_names[i]) continue;
    const std::string& name = *taken_names[i];
    for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
      folders.emplace(Key(name.substr(0, at), encoding), i);
  }
  std::map<std::u32string, std::size_t> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string label = Label(i, names[i], encoding);
    const std::optional<std::string>& taken = taken_names[i];
    // Has to come before the checks of `taken`, where the "." level no longer shows.
    if (EndsInDotLevel(names[i])) {
      findings.push_back({true, i, label + ": name " + kFolderItLiesIn, FindingKind::kName});
      continue;
    }
    if (!taken) {
      findings.push_back({true, i, label + ": name " + kMadeAsOther, FindingKind::kName});
      continue;
    }
    if (const auto problem = EntryNameProblem(*taken)) {
      findings.push_back({true, i, label + ": name " + *problem, FindingKind::kName});
      continue;
    }
    // The trimmed form has passed by now, but the stored text can still break the refusal rule.
    // The fallback words serve when EntryNameProblem has no reason to give for it.
    if (IsRefusedPath(names[i])) {
      findings.push_back({true, i, label + ": name " + EntryNameProblem(names[i]).value_or("is refused"), FindingKind::kName});
      continue;
    }
    // Root, separator, Folder with its separator if there is one, then the name. Without a Folder,
    // a name of 234 characters gives 24 + 1 + 234 = 259 and passes; one of 235 gives 260 and
    // fails, as the limit counts the terminating zero.
    const std::size_t length = kShortestRoot + 1 + (folder.empty() ? 0 : folder_length + 1) + Characters(*taken, encoding);
    if (length >= kMaxPathLength) {
      findings.push_back({true, i, label + ": its path is at least " + std::to_string(length) +
                                       " characters below any Documents folder, over Windows' limit of " +
                                       std::to_string(kMaxPathLength - 1),
                         FindingKind::kPathLength});
      continue;
    }
    // Only a warning, so the entry goes on to the clash checks below under its trimmed name.
    if (*taken != names[i]) {
      findings.push_back({false, i, label + " installs as " + QuotedForMessage(encoding.Shown(*taken)) +
                                        ": Windows drops '.' levels and the dots (and, at the end, blanks) a name ends in",
                         FindingKind::kInstallsAs});
    }
    // Built from the trimmed name, so "a.txt" and "a.txt." get the same key.
    const std::u32string key = Key(*taken, encoding);
    // The error falls on the entry that is the file: with "sub" and "sub\x" in the list, "sub" is
    // reported and "sub\x" is not.
    if (const auto folder_of = folders.find(key); folder_of != folders.end()) {
      findings.push_back({true, i, label + " is a file, and " +
                                       Label(folder_of->second, names[folder_of->second], encoding) +
                                       " needs a folder of that name",
                         FindingKind::kFileAndFolder});
      continue;
    }
    // emplace leaves the first holder of a key in place, so with three equal names the second and
    // the third are each reported against the first.
    const auto [first, fresh] = files.emplace(key, i);
    if (!fresh) {
      findings.push_back({false, i, Label(first->second, names[first->second], encoding) + " and " +
                                        label + " name one file on Windows: the later replaces the earlier",
                         FindingKind::kOneFile});
    }
  }
  return findings;
}

bool HasErrors(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.error) return true;
  }
  return false;
}

// An error about the Folder or the layout has no entry and never equals `index`, so it is not
// returned here; a caller has to look for those separately.
std::optional<std::string> RefusalOf(const std::vector<Finding>& findings, std::size_t index) {
  for (const Finding& f : findings) {
    if (f.error && f.entry == index) return f.what;
  }
  return std::nullopt;
}

std::string LayoutProblemText(const VerifyProblem& problem) {
  if (problem.kind == FlawKind::kNoPackage) return "not an add-on installer (no package found at its end)";
  return problem.what + " (at offset " + std::to_string(problem.offset) + ")";
}

// A layout problem hides the name findings from the verdict, but they stay in `names` for callers
// that want them.
std::vector<Finding> PackageReview::Verdict() const {
  if (check.problem) return {{true, std::nullopt, LayoutProblemText(*check.problem), FindingKind::kLayout}};
  return names;
}

// Names are copied in listing order, so a finding's index also fits check.listing.entries. If
// reading stopped early, only the entries listed are compared with each other.
PackageReview ReviewPackage(const ByteSource& package, const NameDecoding& decoding) {
  PackageReview review{CheckPackage(package), {}};
  if (!review.check.trailer_read) return review;
  std::vector<std::string> names;
  for (const EntryInfo& e : review.check.listing.entries) names.push_back(e.EntryName);
  review.names = ReviewNames(review.check.listing.trailer.Folder, names, decoding);
  return review;
}

}  // namespace addon
