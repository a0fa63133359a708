// Extraction end to end: well-formed packages, malformed ones, and what stays on disk.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <functional>

#include "package/entry_list.h"
#include "raw_package.h"
#include "scenario.h"

namespace e2e {
namespace {

using Tree = std::map<std::string, std::string>;
enum class Outcome { Installed, Failed, NothingFound };

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

const Bytes kReadme = ToBytes("read me\r\n");
const Bytes kBig = Noise(40000, 1);

struct ExtractRow {
  const char* name;
  std::function<void(Scenario&, RawPackage&)> setup;
  Outcome outcome;
  Tree expected;  // the whole add-on root folder afterwards
};

const ExtractRow kExtractRows[] = {
    {"Installs", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.Add("skins\\big.bin", Zlib(kBig));
     },
     Outcome::Installed,
     {{"free/", ""}, {"free/readme.txt", Str(kReadme)}, {"free/skins/", ""}, {"free/skins/big.bin", Str(kBig)}}},
    {"MagicDiffersInCase", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.magic = "plus";
     },
     Outcome::NothingFound, {}},
    {"MagicWithAFifthCharacter", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.magic = "Plus!";
     },
     Outcome::NothingFound, {}},
    {"ListBeginsWithNul", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.list.insert(p.list.begin(), '\0');
     },
     Outcome::NothingFound, {{"free/", ""}}},
    {"NulInsideListEndsIt", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.list += std::string("\0junk|12\r\n", 10);
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"EmptyFolderInstallsIntoTheRoot", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "";
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Installed, {{"readme.txt", Str(kReadme)}}},
    {"TwoLevelFolder", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "a\\b";
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Installed, {{"a/", ""}, {"a/b/", ""}, {"a/b/readme.txt", Str(kReadme)}}},
    {"OneFullChunkAndAnEmptyFile", [](Scenario&, RawPackage& p) {
       p.Add("chunk.bin", Zlib(Noise(16534, 2)));
       p.Add("empty.txt", Zlib({}));
     },
     Outcome::Installed, {{"free/", ""}, {"free/chunk.bin", Str(Noise(16534, 2))}, {"free/empty.txt", ""}}},
    {"ReplacesALongerFileWhole", [](Scenario& s, RawPackage& p) {
       std::filesystem::create_directories(s.AddonRoot() / "free");
       std::ofstream(s.AddonRoot() / "free" / "readme.txt") << std::string(100000, 'o');
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"SameNameTwiceLaterWins", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(ToBytes("first")));
       p.Add("readme.txt", Zlib(ToBytes("second")));
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", "second"}}},
    {"SizeTextForms", [](Scenario&, RawPackage& p) {
       const Bytes z = Zlib(kReadme);
       p.Add("a.txt", z, " " + std::to_string(z.size()));
       p.Add("b.txt", z, "+" + std::to_string(z.size()));
       char hex[16];
       std::snprintf(hex, sizeof hex, "$%zX", z.size());
       p.Add("c.txt", z, hex);
       std::snprintf(hex, sizeof hex, "0x%zx", z.size());
       p.Add("d.txt", z, hex);
       p.list += "e.txt|" + std::to_string(z.size());  // no line end after the last line
       p.entries.insert(p.entries.end(), z.begin(), z.end());
     },
     Outcome::Installed,
     {{"free/", ""}, {"free/a.txt", Str(kReadme)}, {"free/b.txt", Str(kReadme)}, {"free/c.txt", Str(kReadme)},
      {"free/d.txt", Str(kReadme)}, {"free/e.txt", Str(kReadme)}}},
    {"BytesBetweenEntriesAndTrailerIgnored", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.gap = Noise(333, 3);
     },
     Outcome::Installed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"SizeBeyondTheFile", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.Add("big.bin", Zlib(kBig), "99999999");
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"DamagedDeflateDataAfterAFullChunk", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       Bytes z = Zlib(ToBytes(std::string(30000, 'a') + Str(kBig)));
       for (std::size_t i = z.size() / 2; i < z.size() - 4; ++i) z[i] ^= 0x5A;
       p.Add("broken.bin", z);
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"StreamCutShort", [](Scenario&, RawPackage& p) {
       Bytes z = Zlib(kBig);
       z.resize(z.size() - 100);
       p.Add("cut.bin", z);
     },
     Outcome::Failed, {{"free/", ""}}},
    {"BytesAfterTheStreamEnd", [](Scenario&, RawPackage& p) {
       Bytes z = Zlib(kReadme);
       z.push_back(0);
       z.push_back(0);
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}}},
    {"EntryReachesIntoTheTrailer", [](Scenario&, RawPackage& p) {
       const Bytes z = Zlib(kReadme);
       p.Add("readme.txt", z, std::to_string(z.size() + 10));
     },
     Outcome::Failed, {{"free/", ""}}},
    {"WrongAdler32", [](Scenario&, RawPackage& p) {
       Bytes z = Zlib(kReadme);
       z.back() ^= 1;
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}}},
    {"TwoLineEndsAtTheEnd", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.list += "\r\n";
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"LineWithTwoBars", [](Scenario&, RawPackage& p) {
       const Bytes z = Zlib(kReadme);
       p.Add("readme.txt", z, std::to_string(z.size()) + "|1");
     },
     Outcome::Failed, {{"free/", ""}}},
    {"SizeWithTrailingBlank", [](Scenario&, RawPackage& p) {
       const Bytes z = Zlib(kReadme);
       p.Add("readme.txt", z, std::to_string(z.size()) + " ");
     },
     Outcome::Failed, {{"free/", ""}}},
    {"ListLengthZero", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.list_length = 0;
     },
     Outcome::Failed, {{"free/", ""}}},
    {"DataOffsetBeyondTheEnd", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.data_offset = 0x7FFFFFF0;
     },
     Outcome::Failed, {{"free/", ""}}},
    {"NegativeDataOffset", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.data_offset = -4;
     },
     Outcome::Failed, {{"free/", ""}}},
    {"FolderWithLeadingBackslash", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "\\escape";
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Failed, {}},
    {"FolderWithDriveLetter", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "C:escape";
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Failed, {}},
    {"FolderWithTwoDotLevel", [](Scenario&, RawPackage& p) {
       p.trailer.Folder = "a/../../escape";
       p.Add("readme.txt", Zlib(kReadme));
     },
     Outcome::Failed, {}},
    {"EntryNameWithTwoDotLevelKeepsEarlierEntries", [](Scenario&, RawPackage& p) {
       p.Add("readme.txt", Zlib(kReadme));
       p.Add("..\\..\\escape.txt", Zlib(kReadme));
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", Str(kReadme)}}},
    {"EntryNameIsADeviceName", [](Scenario&, RawPackage& p) {
       p.Add("CON", Zlib(kReadme));
     },
     Outcome::Failed, {{"free/", ""}}},
    {"FailedEntryKeepsTheExistingFile", [](Scenario& s, RawPackage& p) {
       std::filesystem::create_directories(s.AddonRoot() / "free");
       std::ofstream(s.AddonRoot() / "free" / "readme.txt") << "old content";
       Bytes z = Zlib(kBig);
       z.resize(z.size() - 50);
       p.Add("readme.txt", z);
     },
     Outcome::Failed, {{"free/", ""}, {"free/readme.txt", "old content"}}},
};

void PrintTo(const ExtractRow& row, std::ostream* os) { *os << row.name; }

class Extraction : public ::testing::TestWithParam<ExtractRow> {};

std::vector<MessageBoxCall> BoxesOf(Outcome o) {
  switch (o) {
    case Outcome::Installed: return {{"Addons install successful!", "Information"}};
    case Outcome::Failed: return {{"Failed installation!", "Information"}};
    case Outcome::NothingFound: return {{"Failed installation!addons info can not find.", "Information"}};
  }
  return {};
}

TEST_P(Extraction, LeavesExactlyTheExpectedFiles) {
  const ExtractRow& row = GetParam();
  Scenario s(std::string("extract_") + row.name);
  RawPackage package;
  row.setup(s, package);
  s.WriteInstaller(package.Tail());
  s.Seed(s.DefaultRegistry());
  const auto before = s.OutsideBesidesRootParents();

  const RunResult r = s.Run();

  EXPECT_EQ(r.exit_code, 0);
  const auto expected_boxes = BoxesOf(row.outcome);
  ASSERT_EQ(r.boxes.size(), expected_boxes.size()) << r.trace;
  EXPECT_EQ(r.boxes[0].text, expected_boxes[0].text);
  EXPECT_EQ(r.boxes[0].caption, expected_boxes[0].caption);
  // The whole tree, so a leftover temporary file fails the row too.
  EXPECT_EQ(Scenario::Tree(s.AddonRoot()), row.expected);
  EXPECT_EQ(s.OutsideBesidesRootParents(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, Extraction, ::testing::ValuesIn(kExtractRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk: the write that stores fewer bytes than it was handed fails the entry,
// the temporary file goes, and the file that was there keeps its content.
TEST(ExtractionDiskFull, FailsAndKeepsTheOldFile) {
  Scenario s("extract_disk_full");
  const auto small_disk = s.docs / "small";
  std::filesystem::create_directories(small_disk);
  if (mount("tmpfs", small_disk.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  struct Unmount {
    std::filesystem::path p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{small_disk};
  const auto root = small_disk / "Varnek" / "Orvalin" / "addons";
  std::filesystem::create_directories(root / "free");
  std::ofstream(root / "free" / "big.bin") << "old content";
  RawPackage p;
  p.Add("big.bin", Zlib(Noise(600000, 4)));
  s.WriteInstaller(p.Tail());
  RegistrySeed reg = s.DefaultRegistry();
  reg.personal = RegString("Personal", WindowsPath(small_disk));
  s.Seed(reg);

  const RunResult r = s.Run();

  ASSERT_EQ(r.boxes.size(), 1u) << r.trace;
  EXPECT_EQ(r.boxes[0].text, "Failed installation!");
  EXPECT_EQ(Scenario::Tree(root), (Tree{{"free/", ""}, {"free/big.bin", "old content"}}));
}

}  // namespace
}  // namespace e2e
