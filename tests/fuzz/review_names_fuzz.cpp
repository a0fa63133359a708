// Fuzz target: the review of a package's Folder and names (ReviewNames), as `verify`, `list`
// and `extract` run it. The input: one byte choosing the code page (none, 1252, 1251 or
// 932), then the Folder and the names, each ended by a line feed. The review never throws;
// each finding is one line, names an entry that exists, and is an error or a warning by
// its kind; and what it lets through is what the installer makes as the package says: an
// entry without an error is not refused by the installer's own rule, every folder level of
// it is reached by the name Windows makes it by (the model the installer's check uses), its
// name as Windows takes it is a fit Windows name that Windows takes as it is, and no other
// such entry needs a folder of that name. A Folder without an error is the same.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/name_decoding.h"
#include "package/names.h"
#include "package/package_review.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

constexpr unsigned kCodePages[] = {1252, 1251, 932};

bool IsError(FindingKind kind) {
  return kind != FindingKind::kOneFile && kind != FindingKind::kInstallsAs;
}

// How the review compares names: by the code page's characters where it reads them.
std::u32string Key(const std::string& name, const NameDecoding& decoding) {
  try {
    return decoding.CaseKey(name);
  } catch (const std::exception&) {
    return std::u32string(name.begin(), name.end());
  }
}

void CheckPassed(const std::string& text, bool is_folder, const std::string& what) {
  FUZZ_CHECK(!IsRefusedPath(text), what + " passed but the installer refuses it");
  const auto taken = AsWindowsTakesIt(text, !is_folder);
  FUZZ_CHECK(taken.has_value(), what + " passed but Windows makes one of its folders under another name");
  FUZZ_CHECK(AsWindowsTakesIt(*taken, !is_folder) == taken, what + " is not taken as Windows took it");
  FUZZ_CHECK(!(is_folder ? FolderProblem(*taken) : EntryNameProblem(*taken)),
             what + " passed as " + fuzz::Shown(*taken) + ", which is no fit name");
  std::size_t start = 0;
  for (std::size_t end = text.find('\\'); end != std::string::npos; end = text.find('\\', start)) {
    FUZZ_CHECK(ReachedAsMade(std::string_view(text).substr(start, end - start)),
               what + " passed with a folder level the installer refuses");
    start = end + 1;
  }
  if (is_folder) FUZZ_CHECK(ReachedAsMade(std::string_view(text).substr(start)), what + " passed, refused as a folder");
}

void CheckReview(const std::string& folder, const std::vector<std::string>& names, const NameDecoding& decoding) {
  std::vector<Finding> findings;
  try {
    findings = ReviewNames(folder, names, decoding);
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("ReviewNames threw: ") + e.what());
  }
  std::vector<bool> refused(names.size(), false);
  bool folder_refused = false;
  for (const Finding& f : findings) {
    FUZZ_CHECK(f.what.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
               "a finding is not one line: " + fuzz::Shown(f.what));
    FUZZ_CHECK(f.error == IsError(f.kind), "a finding's kind and weight disagree: " + f.what);
    FUZZ_CHECK(f.kind != FindingKind::kLayout && f.kind != FindingKind::kFile, "a name finding of another kind: " + f.what);
    if (!f.entry) {
      folder_refused = folder_refused || f.error;
      continue;
    }
    FUZZ_CHECK(*f.entry < names.size(), "a finding names entry " + std::to_string(*f.entry + 1) + " of " +
                                            std::to_string(names.size()));
    FUZZ_CHECK(!(f.error && refused[*f.entry]), "two errors for one entry: " + f.what);
    refused[*f.entry] = refused[*f.entry] || f.error;
  }
  if (!folder_refused) CheckPassed(folder, true, "Folder " + fuzz::Shown(folder));
  std::vector<std::u32string> passed;  // the passed names' keys, as Windows takes them
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (refused[i]) continue;
    CheckPassed(names[i], false, "entry " + fuzz::Shown(names[i]));
    passed.push_back(Key(*AsWindowsTakesIt(names[i], true), decoding));
  }
  for (const std::u32string& file : passed) {
    for (const std::u32string& other : passed) {
      FUZZ_CHECK(!(other.size() > file.size() && other.compare(0, file.size(), file) == 0 && other[file.size()] == U'\\'),
                 "a file passed where another passed name needs a folder");
    }
  }
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace addon;
  if (size == 0) return 0;
  static const NameDecoding kNone;
  static const NameDecoding kWith[] = {NameDecoding(kCodePages[0]), NameDecoding(kCodePages[1]), NameDecoding(kCodePages[2])};
  const NameDecoding& decoding = data[0] % 4 == 0 ? kNone : kWith[data[0] % 4 - 1];
  std::vector<std::string> texts(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == '\n') {
      texts.emplace_back();
    } else {
      texts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string folder = texts.front();
  texts.erase(texts.begin());
  CheckReview(folder, texts, decoding);
  return 0;
}
