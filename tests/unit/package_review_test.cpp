// The review of a package's Folder and names, and the verdict `addon-pack verify` gives:
// one table of names per rule, each row with the finding it must give (or none).
#include "package/package_review.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/raw_package.h"
#include "tests/support/verified_listing.h"

namespace addon {
namespace {

using test::Bytes;
using test::RawPackage;
using test::SamplePackage;
using test::SamplePackageWith;

// Tests the judging of names in three steps: how one path comes out on Windows, which findings a
// Folder and its names yield, and what verdict a whole package gets. The first two work on plain
// strings; the last builds packages and also goes through the helpers that turn a verdict into an
// error text or an exception. Findings count entries from 0 while their messages count from 1, and
// the expected rows must keep the two apart.
const test::SampleEntry& kA = test::SampleEntryA();
const test::SampleEntry& kB = test::SampleEntryB();

TEST(AsWindowsTakesIt, FormsEachLevelAsWindowsDoes) {
  const struct {
    const char* path;
    // Decides how the last level is treated: "x. ." becomes "x" as a file but has no answer as a
    // folder.
    bool last_is_file;
    // Has no value when the name Windows would give a folder differs from the one used to reach
    // it.
    std::optional<std::string> taken;
  } rows[] = {
      {"free", false, "free"},
      {"sub\\x.txt", true, "sub\\x.txt"},
      {"sub.\\x", true, "sub\\x"},          // an inner level loses its one dot
      {"sub\\.\\x", true, "sub\\x"},        // "." levels go
      {"x. .", true, "x"},                  // a file loses every dot and blank it ends in
      {"x. .", false, std::nullopt},        // a folder made "x" but reached as "x. "
      {"free.", false, "free"},
      {"sub \\x", true, std::nullopt},      // made "sub", reached "sub "
      {"sub..\\x", true, std::nullopt},     // made "sub", reached "sub."
      {"sub.. \\x", true, std::nullopt},
      {"a\\b...", true, "a\\b"},
      {"..\\x", true, "..\\x"},             // left for the name rules
      {"...\\x", true, "...\\x"},
      {"a\\. .", true, "a\\. ."},
  };
  for (const auto& row : rows) {
    // Optionals are compared, so a missing answer matches only a missing expectation and not an
    // empty string.
    EXPECT_EQ(row.taken, AsWindowsTakesIt(row.path, row.last_is_file)) << row.path << " " << row.last_is_file;
  }
}

// One call of ReviewNames and everything it must return. A row with an empty findings list demands
// that there is not even a warning.
struct ReviewRow {
  const char* label;
  std::string folder;
  std::vector<std::string> names;
  std::vector<Finding> findings;  // all of them, in order
};

void ExpectFindings(const ReviewRow& row, const std::vector<Finding>& found) {
  // Fatal only inside this helper: it returns when the counts differ, so found is not indexed past
  // its end, and the caller goes on to the next row.
  ASSERT_EQ(row.findings.size(), found.size()) << row.label << ": " << (found.empty() ? "" : found[0].what);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(row.findings[i].error, found[i].error) << row.label << ": " << found[i].what;
    // The entry's index from 0, or no value for a finding about the Folder.
    EXPECT_EQ(row.findings[i].entry, found[i].entry) << row.label << ": " << found[i].what;
    EXPECT_EQ(row.findings[i].what, found[i].what) << row.label;
    EXPECT_EQ(row.findings[i].kind, found[i].kind) << row.label << ": " << found[i].what;
  }
}

TEST(ReviewNames, SortsWhatTheInstallerDoesIntoErrorsAndWarnings) {
  // Serves the path limit: 200 + 1 for the separator + 29 is 230, and with the 30 characters of
  // the folder that makes 260, one too many. With 28 in place of 29 it is 259, which passes.
  const std::string long_level(200, 'x');
  // A finding gives error or warning, entry index, text and kind; where the kind is left out,
  // Finding's default is expected. Two names for one file are reported on the later entry (index 2
  // for entry 3), a file that clashes with a folder on the file (index 0).
  const ReviewRow rows[] = {
      {"sound names", "free", {"a.txt", "sub\\b.bin"}, {}},
      {"an empty Folder", "", {"a.txt"}, {}},
      {"Folder with a '..' level", "..\\x", {"a.txt"}, {{true, std::nullopt, "Folder \"..\\x\" has a '..' level"}}},
      {"Folder with a drive", "C:\\x", {"a.txt"}, {{true, std::nullopt, "Folder \"C:\\x\" begins with a drive"}}},
      // Windows would take it for no folder at all, but the installer refuses the text first.
      {"Folder of a separator and a '.' level", "\\.", {"a.txt"},
       {{true, std::nullopt, "Folder \"\\.\" begins with a separator"}}},
      {"Folder Windows makes under another name", "free ", {"a.txt"},
       {{true, std::nullopt,
         "Folder \"free \" has a level Windows would make under another name than the one it is reached by (a "
         "level ending in a blank, in dots after a blank, or in more than one dot)"}}},
      {"Folder that loses its dot", "free.", {"a.txt"},
       {{false, std::nullopt,
         "Folder \"free.\" installs as \"free\": Windows drops '.' levels and the dots a folder's name ends in",
         FindingKind::kInstallsAs}}},
      {"empty EntryName", "free", {""}, {{true, 0, "entry 1 \"\": name is empty"}}},
      {"EntryName ending in '\\'", "free", {"sub\\"}, {{true, 0, "entry 1 \"sub\\\": name ends with '\\'"}}},
      {"EntryName with a '..' level", "free", {"..\\a.txt"}, {{true, 0, "entry 1 \"..\\a.txt\": name has a '..' level"}}},
      {"EntryName with a drive", "free", {"c:a.txt"}, {{true, 0, "entry 1 \"c:a.txt\": name begins with a drive"}}},
      {"EntryName with a ':'", "free", {"ab:c"}, {{true, 0, "entry 1 \"ab:c\": name holds a ':'"}}},
      {"EntryName with a leading separator", "free", {"/a.txt"},
       {{true, 0, "entry 1 \"/a.txt\": name begins with a separator"}}},
      {"EntryName naming a device", "free", {"ok", "sub\\AUX.dat"},
       {{true, 1, "entry 2 \"sub\\AUX.dat\": name names a device (AUX.dat)"}}},
      {"EntryName ending in a '.' level", "free", {"sub\\."},
       {{true, 0, "entry 1 \"sub\\.\": name ends in a '.' level, which Windows takes for the folder it lies in, "
                  "where no file can be written"}}},
      {"a folder level ending in two dots", "free", {"sub..\\x"},
       {{true, 0,
         "entry 1 \"sub..\\x\": name has a level Windows would make under another name than the one it is "
         "reached by (a level ending in a blank, in dots after a blank, or in more than one dot)"}}},
      {"a folder level that loses its dot", "free", {"sub.\\x"},
       {{false, 0,
         "entry 1 \"sub.\\x\" installs as \"sub\\x\": Windows drops '.' levels and the dots (and, at the end, "
         "blanks) a name ends in",
         FindingKind::kInstallsAs}}},
      {"names Windows takes for one file", "free", {"a.txt", "b", "A.TXT"},
       {{false, 2, "entry 1 \"a.txt\" and entry 3 \"A.TXT\" name one file on Windows: the later replaces the earlier",
        FindingKind::kOneFile}}},
      {"a file and a folder of one name", "free", {"Sub", "sub\\b"},
       {{true, 0, "entry 1 \"Sub\" is a file, and entry 2 \"sub\\b\" needs a folder of that name", FindingKind::kFileAndFolder}}},
      // "C:\Varnek\Orvalin\addons\free\" is 30 characters.
      {"a path over MAX_PATH below any Documents folder", "free", {long_level + "\\" + long_level.substr(0, 29)},
       {{true, 0,
         "entry 1 \"" + long_level + "\\" + long_level.substr(0, 29) +
             "\": its path is at least 260 characters below any Documents folder, over Windows' limit of 259",
         FindingKind::kPathLength}}},
      {"a path just within MAX_PATH", "free", {long_level + "\\" + long_level.substr(0, 28)}, {}},
  };
  // No code page is given, as the names are plain ASCII; "a.txt" and "A.TXT" are matched even so.
  for (const ReviewRow& row : rows) ExpectFindings(row, ReviewNames(row.folder, row.names, NameDecoding()));
}

// With a code page, names are compared as Windows compares their characters ('é' and 'É'
// in 1252); without one, their bytes differ and are all that is known.
TEST(ReviewNames, ComparesNamesInTheCodePage) {
  // The first three letters differ only in ASCII case, which needs no code page to match, so the
  // last byte alone decides between the two results below.
  const std::vector<std::string> names = {"caf\xE9", "CAF\xC9"};
  const std::vector<Finding> found = ReviewNames("free", names, NameDecoding(1252));
  ASSERT_EQ(1u, found.size());
  EXPECT_FALSE(found[0].error);
  EXPECT_EQ(FindingKind::kOneFile, found[0].kind);
  // Index 1 is the second name: the warning belongs to the entry that replaces the other.
  EXPECT_EQ(std::optional<std::size_t>(1), found[0].entry);
  EXPECT_NE(std::string::npos, found[0].what.find("name one file on Windows")) << found[0].what;
  EXPECT_TRUE(ReviewNames("free", names, NameDecoding()).empty());
}

TEST(ReviewPackage, VerdictIsTheLayoutProblemAloneOrTheNamesFindings) {
  const Bytes sound = SamplePackage().File();
  const PackageReview good = ReviewPackage(MemorySource(sound), NameDecoding());
  EXPECT_EQ(std::nullopt, good.check.problem);
  // An accepted package has an empty verdict, and VerifyError gives no value for it; both ways of
  // asking must agree.
  EXPECT_TRUE(good.Verdict().empty());
  EXPECT_EQ(std::nullopt, test::VerifyError(MemorySource(sound)));

  // A broken line ends the reading: the one error names its offset; the names read before
  // it are still reviewed, for `list`.
  const std::string kLine1 = kA.Line(), kLine2 = kB.Line();
  // Two flaws at once, a broken list and a bad Folder, to show which of them reaches the verdict.
  const Bytes broken = SamplePackageWith([&](RawPackage& p) {
                         p.list = kLine1 + "\n\r" + kLine2;
                         p.trailer.Folder = "..\\x";
                       }).File();
  const PackageReview review = ReviewPackage(MemorySource(broken), NameDecoding());
  // The layout problem stands alone although review.names holds a finding as well.
  ASSERT_EQ(1u, review.Verdict().size());
  EXPECT_TRUE(review.Verdict()[0].error);
  EXPECT_EQ(FindingKind::kLayout, review.Verdict()[0].kind);
  EXPECT_EQ("line 2 has no '|' (at offset " + std::to_string(104 + kLine1.size() + 1) + ")", review.Verdict()[0].what);
  ASSERT_EQ(1u, review.names.size());
  EXPECT_EQ("Folder \"..\\x\" has a '..' level", review.names[0].what);

  // No trailer: not an add-on installer at all, and nothing to review.
  const PackageReview none = ReviewPackage(MemorySource(Bytes(2000, 0)), NameDecoding());
  ASSERT_EQ(1u, none.Verdict().size());
  EXPECT_EQ("not an add-on installer (no package found at its end)", none.Verdict()[0].what);
  EXPECT_TRUE(none.names.empty());
}

TEST(ReviewPackage, NamesErrorsFailTheVerdict) {
  // The listed size fits the one stream given, so the layout is sound and the name is the only
  // thing left to refuse.
  const Bytes file = test::SamplePackageListing("..\\a|" + kA.size + "\r\n", {kA.stream}).File();
  EXPECT_EQ("entry 1 \"..\\a\": name has a '..' level", test::VerifyError(MemorySource(file)));
  // The finding that VerifyError returns as text comes out of VerifiedListing as an exception.
  EXPECT_THROW(test::VerifiedListing(MemorySource(file)), std::runtime_error);
}

}  // namespace
}  // namespace addon
