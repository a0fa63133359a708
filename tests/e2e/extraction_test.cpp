// Extraction end to end: well-formed packages, malformed ones, and what stays on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <stdexcept>

#include "outcome.h"
#include "row_batch.h"
#include "scenario.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using addon::test::WriteFileText;
using Tree = std::map<std::string, std::string>;

// Nine bytes, line end included, so small that its whole zlib stream is shorter than many of the
// changes the rows make around it.
const Bytes kReadme = ToBytes("read me\r\n");
// 40000 bytes is more than twice the 16534 that OneFullChunkAndAnEmptyFile uses, so this content
// cannot pass through a buffer of that size in one go.
const Bytes kBig = Noise(40000, 1);

// One package and what it must leave behind. `setup` runs before the installer is written and
// before the run, so it can both damage the package and put files on disk that the run will meet.
struct ExtractRow {
  const char* name;
  std::function<void(Scenario&, RawPackage&)> setup;
  Outcome outcome;
  // Keys use '/' between levels. A folder's key ends in '/' and has the value "", which is how an
  // empty file ("free/empty.txt") stays distinct from a folder. A file's value is its content.
  Tree expected;       // the whole add-on root folder afterwards
  // What a failed install wrote for a debugger, whole, with Scenario::Named's "<root>" and
  // "<installer>"; "" for no failure.
  std::string reason;
};

// The size text of kReadme's zlib stream, as a list line gives it.
const std::string kReadmeSize = std::to_string(ZlibCompress(kReadme).size());

// The expected trees of the failing rows also fix the order of the checks: {} means the run
// stopped before making the add-on's folder, {"free/", ""} that it stopped after that, and files
// listed there are earlier entries, which stay when a later one fails.
const ExtractRow kExtractRows[] = {
    {"Installs", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The backslash makes a level: the tree must hold "free/skins/" as a folder, not one file
       // with a backslash in its name.
       p.Add("skins\\big.bin", ZlibCompress(kBig));
     },
     Outcome::Installed,
     {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}, {"free/skins/", ""}, {"free/skins/big.bin", ToText(kBig)}}, ""},
    {"MagicDiffersInCase", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The comparison is case-sensitive, and a mismatch is reported as no package found and not
       // as a failure, with no folder made.
       p.magic = "plus";
     },
     Outcome::NothingFound, {}, ""},
    {"MagicWithAFifthCharacter", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       p.magic = "Plus!";
     },
     Outcome::NothingFound, {}, ""},
    {"ListBeginsWithNul", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The folder "free" is in the expected tree, unlike in the two rows above: here the package
       // is recognised and its folder made before the list turns out to hold nothing.
       p.list.insert(p.list.begin(), '\0');
     },
     Outcome::NothingFound, {{"free/", ""}}, ""},
    {"NulInsideListEndsIt", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The length 10 is needed: built from the bare literal, the string would end at its first
       // character, the NUL, and nothing would be appended. Counted out, it is 1 for the NUL, 4
       // for "junk", 3 for "|12" and 2 for the line end.
       p.list += std::string("\0junk|12\r\n", 10);
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, ""},
    {"EmptyFolderInstallsIntoTheRoot", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "";
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Installed, {{"readme.txt", ToText(kReadme)}}, ""},
    {"TwoLevelFolder", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "a\\b";
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Installed, {{"a/", ""}, {"a/b/", ""}, {"a/b/readme.txt", ToText(kReadme)}}, ""},
    {"OneFullChunkAndAnEmptyFile", [](Scenario&, RawPackage& p) {
       // The expected tree calls Noise(16534, 2) again, so size and seed must stay the same in
       // both places.
       p.Add("chunk.bin", ZlibCompress(Noise(16534, 2)));
       // Compressing nothing still gives a stream of several bytes, so this entry has a positive
       // size in the list although the file it makes is empty.
       p.Add("empty.txt", ZlibCompress({}));
     },
     Outcome::Installed, {{"free/", ""}, {"free/chunk.bin", ToText(Noise(16534, 2))}, {"free/empty.txt", ""}}, ""},
    {"ReplacesALongerFileWhole", [](Scenario& s, RawPackage& p) {
       // Far longer than the nine new bytes, so writing over the old file without cutting it off
       // would leave a tail of 'o' and fail the row.
       WriteFileText(s.AddonRoot() / "free" / "readme.txt", std::string(100000, 'o'));
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, ""},
    {"SameNameTwiceLaterWins", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(ToBytes("first")));
       p.Add("readme.txt", ZlibCompress(ToBytes("second")));
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", "second"}}, ""},
    {"SizeTextForms", [](Scenario&, RawPackage& p) {
       const Bytes z = ZlibCompress(kReadme);
       // The forms accepted for a size: a leading blank, a leading plus, and hexadecimal after "$"
       // or "0x", in either letter case. SizeWithTrailingBlank is the counterpart that must fail.
       p.Add("a.txt", z, " " + std::to_string(z.size()));
       p.Add("b.txt", z, "+" + std::to_string(z.size()));
       char hex[16];
       std::snprintf(hex, sizeof hex, "$%zX", z.size());
       p.Add("c.txt", z, hex);
       std::snprintf(hex, sizeof hex, "0x%zx", z.size());
       p.Add("d.txt", z, hex);
       // Has to come after the calls to Add, because a further list line would run on from this
       // one. The entry's bytes are pushed by hand to keep `entries` in step with `list`.
       p.list += "e.txt|" + std::to_string(z.size());  // no line end after the last line
       p.entries.push_back(z);
     },
     Outcome::Installed,
     {{"free/", ""}, {"free/a.txt", ToText(kReadme)}, {"free/b.txt", ToText(kReadme)}, {"free/c.txt", ToText(kReadme)},
      {"free/d.txt", ToText(kReadme)}, {"free/e.txt", ToText(kReadme)}}, ""},
    {"BytesBetweenEntriesAndTrailerIgnored", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // Entries are found from the data offset and their sizes, so they need not end where the
       // trailer begins.
       p.gap = Noise(333, 3);
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, ""},
    {"SizeBeyondTheFile", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The stream itself is whole; only the size in the list is false. The first entry is
       // already in place when the second is found to be too long, and it stays.
       p.Add("big.bin", ZlibCompress(kBig), "99999999");
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, "<installer>: Stream read error"},
    {"DamagedDeflateDataAfterAFullChunk", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The run of 'a' shrinks to very little, so the middle of the stream lies in the part that
       // came from kBig. By then more than 16534 bytes have been decompressed, and the failure
       // comes after output has already been produced.
       Bytes z = ZlibCompress(ToBytes(std::string(30000, 'a') + ToText(kBig)));
       // The last four bytes, the Adler-32 checksum, are left alone so that the failure comes from
       // the compressed data. Which zlib message results depends on the exact bytes, so another
       // seed, size or mask may need another expected text.
       for (std::size_t i = z.size() / 2; i < z.size() - 4; ++i) z[i] ^= 0x5A;
       p.Add("broken.bin", z);
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, "<installer>: entry 2 \"broken.bin\": Error (invalid distance code)"},
    {"StreamCutShort", [](Scenario&, RawPackage& p) {
       Bytes z = ZlibCompress(kBig);
       // Removes the checksum and the end of the compressed data. The list gives the shortened
       // length, so the package is consistent in itself and only the decompressor can notice the
       // loss.
       z.resize(z.size() - 100);
       p.Add("cut.bin", z);
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: entry 1 \"cut.bin\": entry ends before its compressed stream ends"},
    {"BytesAfterTheStreamEnd", [](Scenario&, RawPackage& p) {
       Bytes z = ZlibCompress(kReadme);
       // The stream before these two bytes is complete and correct, yet the file must not appear:
       // an entry has to be used up exactly by its stream.
       z.push_back(0);
       z.push_back(0);
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: entry 1 \"readme.txt\": bytes after the end of the compressed stream"},
    {"EntryReachesIntoTheTrailer", [](Scenario&, RawPackage& p) {
       const Bytes z = ZlibCompress(kReadme);
       // Ten bytes too many still lie within the file, since the trailer follows the entries. The
       // read must therefore be limited by the trailer's start and not by the file's end.
       p.Add("readme.txt", z, std::to_string(z.size() + 10));
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Stream read error"},
    {"WrongAdler32", [](Scenario&, RawPackage& p) {
       Bytes z = ZlibCompress(kReadme);
       // Changes only the checksum, so all the content decompresses before the fault shows. No
       // readme.txt may be left even so.
       z.back() ^= 1;
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: entry 1 \"readme.txt\": Error (incorrect data check)"},
    {"GzipStreamInsteadOfZlib", [](Scenario&, RawPackage& p) {
       // The gzip header's first byte (0x1F) is no zlib header.
       Bytes z = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00,
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: entry 1 \"readme.txt\": Error (incorrect header check)"},
    {"TwoLineEndsAtTheEnd", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The second line end closes an empty line, which counts as entry 2 with the size text "".
       // Entry 1 is installed by then, so lines are checked as they are reached and not all
       // beforehand.
       p.list += "\r\n";
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, "<installer>: Entry 2 has no valid size (\"\")"},
    {"LineWithTwoBars", [](Scenario&, RawPackage& p) {
       const Bytes z = ZlibCompress(kReadme);
       // The name ends at the first bar and all the rest is the size text, here the number
       // followed by "|1", which is no number.
       p.Add("readme.txt", z, std::to_string(z.size()) + "|1");
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Entry 1 has no valid size (\"" + kReadmeSize + "|1\")"},
    {"SizeWithTrailingBlank", [](Scenario&, RawPackage& p) {
       const Bytes z = ZlibCompress(kReadme);
       p.Add("readme.txt", z, std::to_string(z.size()) + " ");
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Entry 1 has no valid size (\"" + kReadmeSize + " \")"},
    {"ListLengthZero", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The message gives the number from the package, and "free" exists, so this check comes
       // after the folder is made.
       p.list_length = 0;
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Entry list length 0 is not positive"},
    {"DataOffsetBeyondTheEnd", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // In decimal 2147483632, the number in the expected message: 16 below 2^31, so it still
       // fits a signed 32-bit field as a positive value.
       p.data_offset = 0x7FFFFFF0;
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Entry list offset 2147483632 lies outside the package"},
    {"NegativeDataOffset", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // The offset is read as signed: the message must say -4, not a number near 2^32.
       p.data_offset = -4;
     },
     Outcome::Failed, {{"free/", ""}}, "<installer>: Entry list offset -4 lies outside the package"},
    {"FolderWithLeadingBackslash", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "\\escape";
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Failed, {}, "Folder \"\\escape\" leaves the add-on folder"},
    {"FolderWithDriveLetter", [](Scenario&, RawPackage& p) {
       // Without a backslash after the colon this is relative to the drive's current folder, so
       // looking only for a leading backslash would let it pass.
       p.trailer.Folder = "C:escape";
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Failed, {}, "Folder \"C:escape\" leaves the add-on folder"},
    {"FolderWithTwoDotLevel", [](Scenario&, RawPackage& p) {
       // Forward slashes count as separators when ".." is looked for, although the other rows
       // separate levels with backslashes.
       p.trailer.Folder = "a/../../escape";
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Failed, {}, "Folder \"a/../../escape\" leaves the add-on folder"},
    {"EntryNameWithTwoDotLevelKeepsEarlierEntries", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", ZlibCompress(kReadme));
       // Names are checked entry by entry, so the first entry is written before this one is
       // refused.
       p.Add("..\\..\\escape.txt", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}}, "Entry name \"..\\..\\escape.txt\" leaves the add-on folder"},
    {"EntryNameIsADeviceName", [](Scenario&, RawPackage& p) {
       // The name passes the check on its text and is refused only once Windows' full path for it
       // turns out to be a device, hence the different message.
       p.Add("CON", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}}, "\"<root>\\free\\CON\" resolves to \"\\\\.\\CON\", outside the add-on folder"},
    {"FailedEntryKeepsTheExistingFile", [](Scenario& s, RawPackage& p) {
       WriteFileText(s.AddonRoot() / "free" / "readme.txt", "old content");
       Bytes z = ZlibCompress(kBig);
       z.resize(z.size() - 50);
       // The content is only replaced once the new one is complete: a run that wrote straight into
       // readme.txt would have lost "old content" before it met the cut.
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", "old content"}},
     "<installer>: entry 1 \"readme.txt\": entry ends before its compressed stream ends"},
    // Files named as the installer's temporary files are not the run's own: a user's, or an
    // earlier add-on's. A run that fails after replacing a file beside them, and one that
    // succeeds and installs such a name itself, leave them as they were.
    {"OthersTemporaryNamesSurviveAFailedRun", [](Scenario& s, RawPackage& p) {
       WriteFileText(s.AddonRoot() / "free" / "~addon-install.0.part", "a user's");
       WriteFileText(s.AddonRoot() / "free" / "~addon-install.1.part", "an add-on's");
       WriteFileText(s.AddonRoot() / "free" / "readme.txt", "old content");
       p.Add("readme.txt", ZlibCompress(kReadme));
       Bytes z = ZlibCompress(kBig);
       // A wrong checksum shows up only at the end of the stream, so the entry has been
       // decompressed in full when the run has to clean up after itself.
       z.back() ^= 1;
       p.Add("broken.bin", z);
     },
     Outcome::Failed,
     {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}, {"free/~addon-install.0.part", "a user's"},
      {"free/~addon-install.1.part", "an add-on's"}},
     "<installer>: entry 2 \"broken.bin\": Error (incorrect data check)"},
    {"OthersTemporaryNamesSurviveASuccessfulRun", [](Scenario& s, RawPackage& p) {
       WriteFileText(s.AddonRoot() / "free" / "~addon-install.0.part", "a user's");
       WriteFileText(s.AddonRoot() / "free" / "~addon-install.1.part", "an add-on's");
       WriteFileText(s.AddonRoot() / "free" / "readme.txt", "old content");
       p.Add("readme.txt", ZlibCompress(kReadme));
       // Installed under a name of the temporary pattern, so cleaning up by pattern instead of by
       // the run's own names would delete a file that belongs to the add-on.
       p.Add("~addon-install.7.part", ZlibCompress(ToBytes("shipped")));
     },
     Outcome::Installed,
     {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}, {"free/~addon-install.0.part", "a user's"},
      {"free/~addon-install.1.part", "an add-on's"}, {"free/~addon-install.7.part", "shipped"}},
     ""},
    // An entry whose file cannot be placed, where a folder is: it fails before anything is
    // written for it, so no run leaves a temporary file beside it.
    {"FileWhereAnEarlierEntrysFolderIs", [](Scenario&, RawPackage& p) {
       p.Add("x\\y", ZlibCompress(kReadme));
       // The order matters: the entry above has made "x" a folder, and this one then wants a file
       // there.
       p.Add("x", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}, {"free/x/", ""}, {"free/x/y", ToText(kReadme)}},
     "Cannot create file \"<root>\\free\\x\". File exists"},
    {"EntryNamedDotBelowItsFolder", [](Scenario&, RawPackage& p) {
       p.Add("sub\\b.txt", ZlibCompress(kReadme));
       // A last level of "." names the folder "sub" itself, so this is again a file wanted where a
       // folder is.
       p.Add("sub\\.", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}, {"free/sub/", ""}, {"free/sub/b.txt", ToText(kReadme)}},
     "Cannot create file \"<root>\\free\\sub\\.\". File exists"},
    {"EntryNamedAsAnExistingFolder", [](Scenario& s, RawPackage& p) {
       WriteFileText(s.AddonRoot() / "free" / "skins" / "mine.ini", "a user's");
       p.Add("skins", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}, {"free/skins/", ""}, {"free/skins/mine.ini", "a user's"}},
     "Cannot create file \"<root>\\free\\skins\". File exists"},
    // A folder link inside the add-on folder, made by the user or another program, may lead
    // anywhere: nothing is written through it, and what it leads to stays as it was.
    {"NothingWrittenThroughAFolderLink", [](Scenario& s, RawPackage& p) {
       // Lies outside the add-on root folder, so the comparison of the surroundings before and
       // after the run notices a change to it.
       WriteFileText(s.dir / "elsewhere" / "big.bin", "someone else's");
       std::filesystem::create_directories(s.AddonRoot() / "free");
       std::filesystem::create_directory_symlink(s.dir / "elsewhere", s.AddonRoot() / "free" / "skins");
       p.Add("readme.txt", ZlibCompress(kReadme));
       p.Add("skins\\big.bin", ZlibCompress(kBig));
       // big.bin already exists behind the link and new.bin does not, so the package asks both to
       // overwrite and to create there.
       p.Add("skins\\new.bin", ZlibCompress(kBig));
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", ToText(kReadme)}, {"free/skins/", ""}},
     "Folder \"<root>\\free\\skins\" is a link (a symbolic link, junction or mount point): nothing is written through it"},
    {"NothingWrittenThroughTheAddonsOwnFolderAsALink", [](Scenario& s, RawPackage& p) {
       WriteFileText(s.dir / "elsewhere" / "readme.txt", "someone else's");
       std::filesystem::create_directories(s.AddonRoot());
       // Here the link is the add-on's folder itself, so not even the first entry can be written.
       // The tree shows the link as a folder and does not list what is behind it.
       std::filesystem::create_directory_symlink(s.dir / "elsewhere", s.AddonRoot() / "free");
       p.Add("readme.txt", ZlibCompress(kReadme));
     },
     Outcome::Failed, {{"free/", ""}},
     "Folder \"<root>\\free\" is a link (a symbolic link, junction or mount point): nothing is written through it"},
};

class Extraction : public ::testing::TestWithParam<RowBatch> {};

// Builds the row's package, runs the installer once and compares three things: the message box,
// the text for a debugger, and the files inside and outside the add-on root folder.
void LeavesExactlyTheExpectedFiles(const ExtractRow& row, Scenario& s, SharedScenario& batch) {
  RawPackage package = RawInstallerPackage();
  // Must come before Tail(), which turns the package into the bytes appended to the installer;
  // later changes to `package` would have no effect.
  row.setup(s, package);
  s.WriteInstaller(package.Tail());
  batch.Seed(s.DefaultRegistry());
  // Taken after the setup, the installer and the seeding have written their files, so that any
  // difference at the end comes from the run.
  const auto before = s.OutsideBesidesRootParents();

  const RunResult r = s.Run();

  // Holds for failing rows too: the installer reports failure in its message box and not by its
  // exit code.
  EXPECT_EQ(r.exit_code, 0);
  const MessageBoxCall expected_box = BoxOf(row.outcome);
  // An ASSERT because the lines below read boxes[0]; it leaves only this function.
  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, expected_box.text);
  EXPECT_EQ(r.boxes[0].caption, expected_box.caption);
  EXPECT_TRUE(FailedForOrNot(r, s.Named(row.reason)));
  // The whole tree, so a leftover temporary file fails the row too.
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), row.expected);
  // The root folder's parents are left out of the comparison because a run may have to make them.
  EXPECT_EQ(s.OutsideBesidesRootParents(), before);
}

// The rows share one registry seeding, a batch at a time.
TEST_P(Extraction, LeavesExactlyTheExpectedFiles) {
  RunBatch("extract", kExtractRows, GetParam(), LeavesExactlyTheExpectedFiles);
}

// The number of batches follows from the table's size, so a new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Batches, Extraction, ::testing::ValuesIn(Batches(std::size(kExtractRows))), BatchName());

// Another program holding a file open, as the host holds the files of an add-on it has
// loaded: file_holder.exe, started beside the installer in the same prefix, until this goes.
class FileHolder {
 public:
  // Returns only once the other process holds the file, which it signals by making "held" in its
  // folder. A run started earlier could replace the file before it is in use.
  FileHolder(const Scenario& s, const std::filesystem::path& file, const std::string& sharing)
      : folder_(s.dir / "holder") {
    std::filesystem::create_directories(folder_);
    pid_ = StartUnderWine(ADDON_FILE_HOLDER, folder_, {WindowsPath(file), sharing});
    // Limits against a hang only: the holder says when it holds the file.
    for (int waited = 0; !std::filesystem::exists(folder_ / "held"); waited += 20) {
      // `waited` counts milliseconds of sleep, so the limit is five minutes. Signal 0 sends
      // nothing and only asks whether the process exists, which ends the wait early if the holder
      // has gone.
      if (waited > 300'000 || kill(pid_, 0) != 0) throw std::runtime_error("file_holder.exe did not take the file");
      usleep(20'000);
    }
  }
  // Asks the holder to let go by making "release", then waits for the process to end, with the
  // same limit, so that the file is normally free again when this returns.
  ~FileHolder() {
    WriteFileText(folder_ / "release", "");
    for (int waited = 0; kill(pid_, 0) == 0 && waited < 300'000; waited += 20) usleep(20'000);
  }
  // A copy would release the holder when it is destroyed, while the original still counts on the
  // file being held.
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

 private:
  // The holder's working folder, through which both sides signal: "held" comes from the holder and
  // "release" from here.
  std::filesystem::path folder_;
  int pid_ = 0;
};

struct InUseRow {
  const char* name;
  const char* sharing;  // file_holder.exe's: "read", or "all" (delete sharing too)
};

const InUseRow kInUseRows[] = {{"SharedForReading", "read"}, {"SharedForEverything", "all"}};

class FileInUse : public ::testing::TestWithParam<RowBatch> {};

// A package that replaces a file in use fails, and tells why; the file keeps its content,
// and the new one leaves nothing beside it, however often the user tries. (Under Wine the
// file cannot be replaced with any sharing; Windows may replace one shared for deletion.)
void FailsAndLeavesNothing(const InUseRow& row, Scenario& s, SharedScenario& batch) {
  // The file has to exist before the holder is started, since the holder is told to open this very
  // path.
  const auto target = s.AddonRoot() / "free" / "readme.txt";
  WriteFileText(target, "old content");
  RawPackage p = RawInstallerPackage();
  p.Add("readme.txt", ZlibCompress(kReadme));
  s.WriteInstaller(p.Tail());
  batch.Seed(s.DefaultRegistry());
  // Released at the row's end, before the next row's folders are made.
  const FileHolder holder(s, target, row.sharing);

  // The second run starts from whatever the first one left, so a leftover file or a changed state
  // would show up in its result.
  for (const int run : {1, 2}) {
    const RunResult r = s.Run();

    // An EXPECT, so that the second run still takes place and is reported when the first goes
    // wrong.
    EXPECT_EQ(OutcomeOf(r), Outcome::Failed) << "run " << run << ": " << Describe(r);
    EXPECT_TRUE(FailedFor(r, s.Named("Cannot replace file \"<root>\\free\\readme.txt\": it is in use by "
                                     "another program. Access denied")))
        << "run " << run;
    EXPECT_EQ(Scenario::Tree(s.AddonRoot()), (Tree{{"free/", ""}, {"free/readme.txt", "old content"}})) << "run " << run;
  }
}

TEST_P(FileInUse, FailsAndLeavesNothing) { RunBatch("extract_in_use", kInUseRows, GetParam(), FailsAndLeavesNothing); }

INSTANTIATE_TEST_SUITE_P(Batches, FileInUse, ::testing::ValuesIn(Batches(std::size(kInUseRows))), BatchName());

// A full disk: the write that stores fewer bytes than it was handed fails the entry,
// the temporary file goes, and the file that was there keeps its content.
TEST(ExtractionDiskFull, FailsAndKeepsTheOldFile) {
  Scenario s("extract_disk_full");
  const auto small_disk = s.docs / "small";
  std::filesystem::create_directories(small_disk);
  // 256k is 262144 bytes, less than half of the 600000 the entry unpacks to. Skipping here returns
  // before `unmount` exists, so there is nothing to undo.
  if (mount("tmpfs", small_disk.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  // Takes the disk away on every way out of the test, a failed ASSERT included. Declared after
  // `s`, it is destroyed first, so the mount is gone before the scenario is. MNT_DETACH lets this
  // succeed even if something still uses the disk.
  struct Unmount {
    std::filesystem::path p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{small_disk};
  // Spelled out because the add-on root folder now lies below the small disk instead of the
  // scenario's usual documents folder.
  const auto root = small_disk / "Varnek" / "Orvalin" / "addons";
  // Written after the mount; before it, the file would lie hidden underneath and the run would not
  // meet it.
  WriteFileText(root / "free" / "big.bin", "old content");
  RawPackage p = RawInstallerPackage();
  p.Add("big.bin", ZlibCompress(Noise(600000, 4)));
  s.WriteInstaller(p.Tail());
  RegistrySeed reg = s.DefaultRegistry();
  // Points the user's Documents folder at the small disk, which is what makes the installer unpack
  // there. It must be seeded before the run.
  reg.personal = RegString("Personal", WindowsPath(small_disk));
  s.Seed(reg);

  const RunResult r = s.Run();

  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, "Failed installation!");
  // The text names the temporary file and not big.bin, which shows that the old file had not been
  // touched when the space ran out. The path carries the "\\?\" prefix that lifts the MAX_PATH
  // limit.
  EXPECT_TRUE(FailedFor(r, "Cannot write file \"\\\\?\\" + WindowsPath(root / "free" / "~addon-install.0.part") +
                               "\". Disk full"));
  EXPECT_EQ(Scenario::Tree(root), (Tree{{"free/", ""}, {"free/big.bin", "old content"}}));
}

}  // namespace
}  // namespace e2e
