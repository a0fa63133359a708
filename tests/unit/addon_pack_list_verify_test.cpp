// addon-pack list and verify run as a program: packages judged as the installer will judge
// them (extract refuses the same ones), the first problem named with where it is, a damaged
// installer listed with its damage marked, and list --json read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/verified_listing.h"
#include "tests/unit/addon_pack_workspace.h"

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// One setup.exe path is overwritten twice: first with a package whose entry is damaged, which must
// give a single line of error, then with a file of zeros, which must give two. Each run judges
// what the last write left there, so the order of the steps matters.
TEST(AddonPack, VerifyNamesTheFirstProblemAndWhere) {
  Workspace ws;
  WriteFileBytes(ws.addon() / "a.txt", test::PatternBytes(10000));
  const fs::path out = ws.out_dir() / "setup.exe";
  ASSERT_EQ(0, ws.Pack(ws.CreateArgs(out)).exit_code);
  Bytes package = ReadFileBytes(out);
  // Read while the package is still sound, because the offsets are needed to aim the damage.
  // Offset + EntrySize - 1 is the last byte of the entry's zlib stream and so of its checksum: the
  // deflate data before it still inflates, and only the final comparison fails.
  const PackageListing listing = test::VerifiedListing(MemorySource(package));
  package[listing.entries[0].Offset + listing.entries[0].EntrySize - 1] ^= 1;  // Adler-32
  WriteFileBytes(out, package);

  const RunResult verify = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, verify.exit_code);
  EXPECT_EQ("", verify.out);
  // The text is compared up to the offset, so the test does not pin where in the stream the damage
  // is reported. Without that marker find gives npos, substr returns the whole text with its
  // newline, and the comparison fails.
  EXPECT_EQ("addon-pack: \"" + out.string() +
                "\": entry 1 \"a.txt\": damaged zlib stream (incorrect data check)",
            verify.err.substr(0, verify.err.find(" (at offset ")));
  EXPECT_EQ(1, std::count(verify.err.begin(), verify.err.end(), '\n')) << verify.err;

  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(1, list.exit_code);
  EXPECT_NE(list.err.find("damaged zlib stream"), std::string::npos) << list.err;

  // Zeros give neither a PE header at the front nor a package at the end. Both lines are expected,
  // in that order, so the first finding must not end the judging.
  WriteFileBytes(out, Bytes(1036, 0));
  const RunResult short_file = ws.Pack({"verify", out.string()});
  EXPECT_EQ(1, short_file.exit_code);
  EXPECT_EQ("addon-pack: \"" + out.string() + "\": not a Windows program (no PE header at its front)\n"
            "addon-pack: \"" + out.string() + "\": not an add-on installer (no package found at its end)\n",
            short_file.err);
}

// list --json read back by Python's json module, with and without the code page the names
// were written in: characters where the code page reads them, each byte as U+0080-U+00FF
// where it does not (0x81 is no character of 1252), and the exact bytes of every text
// beyond ASCII in hex.
TEST(AddonPack, ListJsonReadsBack) {
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  // The add-on's name holds what JSON must escape: a quote, a backslash, a tab and the control
  // character 0x1F. The third entry pairs 0x81, which 1252 cannot read, with 0x80, which it reads
  // as the euro sign. U+0080 is expected there all the same: one unreadable byte makes the whole
  // name fall back to its bytes.
  WriteFileBytes(out, BuildPackage(PeStub(), {"My \"Addon\" \\ \t\x1F", "1.2", "add", "fr\xE9", 0},
                                   {{"a b.txt", test::PatternBytes(3000, 1)},
                                    {"sub\\\xE4.bin", test::PatternBytes(10, 2)},
                                    {"\x81\x80.bin", test::PatternBytes(5, 3)}}));
  const PackageListing listing = test::VerifiedListing(FileSource(out));
  // ascii() turns characters beyond ASCII into escapes, so the output does not depend on the
  // encoding Python picks for its standard output. e.get() prints None for a name that has no
  // name_hex, as 'a b.txt' has none.
  const std::string script =
      "import json, sys\n"
      "d = json.load(sys.stdin)\n"
      "print(d['name'], d['version'], d['kind'], ascii(d['folder']), d['folder_hex'],\n"
      "      d['codepage'], d['data_offset'], d['certificate_table'], sep='|')\n"
      "for e in d['entries']:\n"
      "    print(ascii(e['name']), e.get('name_hex'), e['compressed_size'], e['inflated_size'],\n"
      "          e['offset'], sep='|')\n";
  // trailer is the middle of the script's first line: folder, folder_hex and codepage. The hex
  // stays 6672e9 ('f', 'r', 0xE9) in all three cases, while the folder's last character turns from
  // U+00E9 to U+0439 under 1251.
  const struct {
    const char* label;
    std::string options;
    std::string trailer;
    std::string names[3];
  } cases[] = {
      {"no code page", "", "|'fr\\xe9'|6672e9|None|",
       {"'a b.txt'|None", "'sub\\\\\\xe4.bin'|7375625ce42e62696e", "'\\x81\\x80.bin'|81802e62696e"}},
      {"code page 1252", "--codepage=1252", "|'fr\\xe9'|6672e9|1252|",
       {"'a b.txt'|None", "'sub\\\\\\xe4.bin'|7375625ce42e62696e", "'\\x81\\x80.bin'|81802e62696e"}},
      {"code page 1251", "--codepage=1251", "|'fr\\u0439'|6672e9|1251|",
       {"'a b.txt'|None", "'sub\\\\\\u0434.bin'|7375625ce42e62696e",
        "'\\u0403\\u0402.bin'|81802e62696e"}},
  };
  for (const auto& row : cases) {
    // $1 is left unquoted so that empty options vanish instead of reaching the program as an empty
    // argument. The pipeline's exit code is Python's: 0 means the JSON was parsed and had the keys
    // asked for, and says nothing of how list itself ended.
    const RunResult run = ws.Execute(
        "sh", {"-c", "\"$0\" list --json $1 \"$2\" | python3 -c \"$3\"", ADDON_PACK, row.options,
               out.string(), script});
    ASSERT_EQ(0, run.exit_code) << row.label << ": " << run.err;
    std::ostringstream expected;
    expected << "My \"Addon\" \\ \t\x1F|1.2|add" << row.trailer << "4096|False\n";
    for (std::size_t i = 0; i < 3; ++i) {
      const EntryInfo& e = listing.entries[i];
      expected << row.names[i] << "|" << e.EntrySize << "|" << e.InflatedSize << "|" << e.Offset
               << "\n";
    }
    EXPECT_EQ(expected.str(), run.out) << row.label;
  }
}

// `package`, built on PeStub, with `table` appended as a signing tool appends its
// certificate table: the PE32 header's security directory (data directory 4) names it.
Bytes WithCertificateTable(Bytes package, const Bytes& table) {
  // Writes the low `width` bytes of value, lowest first, as PE headers store numbers: 0x10B in two
  // bytes becomes 0B 01. at() throws if the package is too short to hold the field.
  const auto put = [&](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) package.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Holds only while PeStub has its PE signature at 0x40. The optional header follows 4 bytes of
  // signature and 20 of file header, so it starts at 0x58.
  constexpr std::size_t kPeAt = 0x40, kOptionalAt = kPeAt + 24;
  // 224 is 96 bytes of fixed PE32 fields and 16 data directories of 8 bytes each. The size, the
  // magic and the directory count must agree, or a reader may not reach directory 4.
  put(kPeAt + 20, 224, 2);           // the optional header's size
  put(kOptionalAt, 0x10B, 2);        // PE32
  put(kOptionalAt + 92, 16, 4);      // data directories
  // Directory 4 lies at 96 + 32 = 128 in the optional header. Unlike the other directories it
  // holds a file offset, not a virtual address, so package.size() must be taken before the table
  // is appended.
  put(kOptionalAt + 96 + 4 * 8, static_cast<std::uint32_t>(package.size()), 4);
  put(kOptionalAt + 96 + 4 * 8 + 4, static_cast<std::uint32_t>(table.size()), 4);
  package.insert(package.end(), table.begin(), table.end());
  return package;
}

// Packages create never writes, as verify, list and extract judge them: errors where the
// installer fails or refuses (exit 1), warnings where it installs other than meant (exit 0,
// or 1 with -W); extract writes nothing for an error.
TEST(AddonPack, VerifyListAndExtractJudgeAsTheInstallerWill) {
  // The exit codes sort the rows: 0, 1, 0 is a warning, which only -W turns into a failure; 1, 1,
  // 1 is a package that is refused; 1, 1, 0 is the zeroed front, which verify fails while list
  // still succeeds.
  const struct {
    const char* label;
    std::vector<std::pair<std::string, Bytes>> entries;
    bool front_zeroed;
    int verify_exit, verify_w_exit, list_exit;
    std::string message;  // part of verify's stderr (and, with a certificate table, of list's)
    Bytes certificate_table = {};
  } rows[] = {
      {"names Windows takes for one", {{"a.txt", {1}}, {"A.TXT", {2}}}, false, 0, 1, 0,
       "warning: entry 1 \"a.txt\" and entry 2 \"A.TXT\" name one file on Windows: the later replaces the earlier"},
      {"a file and a folder of one name", {{"a", {1}}, {"a\\b", {2}}}, false, 1, 1, 1,
       "entry 1 \"a\" is a file, and entry 2 \"a\\b\" needs a folder of that name"},
      {"a '/' in a name", {{"ok.txt", {1}}, {"docs/readme.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"docs/readme.txt\": name holds a '/', which the installer does not take for a folder level"},
      {"a name that leaves the folder", {{"ok.txt", {1}}, {"..\\evil.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"..\\evil.txt\": name has a '..' level"},
      {"a front that is no program", {{"ok.txt", {1}}}, true, 1, 1, 0,
       "not a Windows program (no PE header at its front)"},
      {"a folder level Windows drops a dot of", {{"ok.txt", {1}}, {"sub.\\x.txt", {2}}}, false, 0, 1, 0,
       "warning: entry 2 \"sub.\\x.txt\" installs as \"sub\\x.txt\": Windows drops '.' levels and the dots"},
      {"a folder level ending in a blank", {{"ok.txt", {1}}, {"sub \\x.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub \\x.txt\": name has a level Windows would make under another name than the one it is "
       "reached by"},
      {"the console's device", {{"ok.txt", {1}}, {"CONIN$", {2}}}, false, 1, 1, 1,
       "entry 2 \"CONIN$\": name names a device (CONIN$)"},
      {"a name ending in a '.' level", {{"ok.txt", {1}}, {"sub\\.", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\.\": name ends in a '.' level, which Windows takes for the folder it lies in"},
      {"a name ending in two '.' levels", {{"ok.txt", {1}}, {"sub\\.\\.", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\.\\.\": name ends in a '.' level"},
      {"LPT with a superscript one (code page 1252)", {{"ok.txt", {1}}, {"LPT\xB9", {2}}}, false, 1, 1, 1,
       "entry 2 \"LPT\\xB9\": name names a device (LPT\\xB9)"},
      {"com with a superscript two and an extension", {{"ok.txt", {1}}, {"sub\\com\xB2.txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"sub\\com\\xB2.txt\": name names a device (com\\xB2.txt)"},
      {"COM with a superscript three", {{"ok.txt", {1}}, {"COM\xB3", {2}}}, false, 1, 1, 1,
       "entry 2 \"COM\\xB3\": name names a device (COM\\xB3)"},
      {"a device with a blank before its extension", {{"ok.txt", {1}}, {"con .txt", {2}}}, false, 1, 1, 1,
       "entry 2 \"con .txt\": name names a device (con .txt)"},
      {"a certificate table of 64 'X' bytes", {{"ok.txt", {1}}}, false, 0, 1, 0,
       "warning: the certificate table is no list of WIN_CERTIFICATE entries: its entry 1 (at offset ",
       Bytes(64, 'X')},
  };
  for (const auto& row : rows) {
    Workspace ws;
    const fs::path out = ws.out_dir() / "setup.exe";
    Bytes package = BuildPackage(PeStub(), {"N", "1", "add", "free", 0}, row.entries);
    // Clears the two bytes of the "MZ" signature. The entries stay readable, which is why list is
    // expected to exit 0 for this row.
    if (row.front_zeroed) package[0] = package[1] = 0;
    // The table comes after the package's own end, so verify and list must find the package
    // although the file no longer ends with it. From here package.size() counts the table too.
    if (!row.certificate_table.empty()) package = WithCertificateTable(package, row.certificate_table);
    WriteFileBytes(out, package);
    const RunResult verify = ws.Pack({"verify", out.string()});
    EXPECT_EQ(row.verify_exit, verify.exit_code) << row.label << ": " << verify.err;
    EXPECT_NE(std::string::npos, verify.err.find(row.message)) << row.label << ": " << verify.err;
    EXPECT_EQ(row.verify_w_exit, ws.Pack({"verify", "-W", out.string()}).exit_code) << row.label;
    const RunResult list = ws.Pack({"list", "--json", out.string()});
    EXPECT_EQ(row.list_exit, list.exit_code) << row.label << ": " << list.err;
    // Counts opening braces: one for each entry and two for the rest of the document, so a package
    // of two entries gives 4. This works only as long as no name or message in the rows holds a
    // brace.
    EXPECT_EQ(row.entries.size() + 2, static_cast<std::size_t>(std::count(list.out.begin(), list.out.end(), '{')))
        << row.label << ": every entry is listed\n" << list.out;
    if (!row.certificate_table.empty()) {
      EXPECT_NE(std::string::npos, list.err.find(row.message)) << row.label << ": " << list.err;
      const std::string offset = std::to_string(package.size() - row.certificate_table.size());
      // An entry of the table starts with its length in four bytes. Four 'X' bytes (0x58) read as
      // 0x58585858, which is 1482184792, far more than the 64 bytes there are.
      EXPECT_NE(std::string::npos, verify.err.find(offset + ") claims 1482184792 bytes, of 64 left\n"))
          << row.label << ": " << verify.err;
    }
    if (row.list_exit != 0) {
      EXPECT_NE(std::string::npos, list.out.find("\"refused\": ")) << row.label << ": " << list.out;
      // The folder is not created beforehand, so its absence after the run shows that extract made
      // nothing at all, not even the target folder or the sound entry ok.txt.
      const fs::path into = ws.root() / "x";
      const RunResult extract = ws.Pack({"extract", out.string(), into.string()});
      EXPECT_EQ(1, extract.exit_code) << row.label << ": " << extract.err;
      EXPECT_FALSE(fs::exists(into)) << row.label;
    }
  }
}

// `package` with the first `from` after `after` replaced by `to` (of the same length).
Bytes Patched(Bytes package, std::uint64_t after, const std::string& from, const std::string& to) {
  // The search skips the first `after` bytes, which must not exceed the package's size. Equal
  // lengths keep every later offset valid. If `from` is not found, the package comes back
  // unchanged, and the caller's expectation of a failure then shows it.
  const auto at = std::search(package.begin() + static_cast<std::ptrdiff_t>(after), package.end(), from.begin(), from.end());
  if (at != package.end()) std::copy(to.begin(), to.end(), at);
  return package;
}

// A damaged installer: list shows every entry it can read, the damage marked where it is in
// the words verify gives it (text and JSON), and fails as verify does.
TEST(AddonPack, ListOfADamagedInstallerMarksTheDamage) {
  const Bytes sound = BuildPackage(PeStub(), {"N", "1", "add", "free", 0},
                                   {{"a.txt", test::PatternBytes(3000, 1)},
                                    {"b.txt", test::PatternBytes(2000, 2)},
                                    {"c.txt", test::PatternBytes(1000, 3)}});
  const PackageListing listing = test::VerifiedListing(MemorySource(sound));
  const std::uint64_t list_at = static_cast<std::uint64_t>(listing.trailer.DataOffset);
  // The size as list text, so that it can be replaced by as many nines: a size of three digits
  // becomes 999, and the line keeps its length.
  const std::string c_size = std::to_string(listing.entries[2].EntrySize);
  const struct {
    const char* label;
    Bytes package;
    std::vector<std::string> listed;  // the entries read: name, or name and "?" for damaged
    // Counted from 0, so 1 is b.txt. With a value, the reading went on and all three entries are
    // listed; without one, `listed` holds just the entries before the stop.
    std::optional<std::size_t> damaged;  // the entry the damage is in; none: the reading stopped
  } rows[] = {
      {"entry 2's zlib stream damaged",
       [&] {
         Bytes b = sound;
         // The low four bits of a zlib stream's first byte are 8, for deflate. Inverting the byte
         // makes them 7, so the stream is refused at its header.
         b[listing.entries[1].Offset] ^= 0xFF;  // its zlib header
         return b;
       }(),
       {"a.txt", "b.txt", "c.txt"},
       1},
      {"entry 3's bytes reach into the trailer",
       Patched(sound, list_at, "c.txt|" + c_size, "c.txt|" + std::string(c_size.size(), '9')),
       {"a.txt", "b.txt"},
       std::nullopt},
      {"line 2 without its '|'", Patched(sound, list_at, "b.txt|", "b.txt_"), {"a.txt"}, std::nullopt},
  };
  // text() joins 'what' and 'offset' into the form verify prints, so both can be compared as plain
  // strings. It gives None for an entry without damage and for a reading that did not stop.
  const std::string script =
      "import json, sys\n"
      "d = json.load(sys.stdin)\n"
      "text = lambda w: None if w is None else '%s (at offset %d)' % (w['what'], w['offset'])\n"
      "print(d['damaged'], text(d['read_stopped']), sep='|')\n"
      "for e in d['entries']:\n"
      "    print(e['name'], e['inflated_size'], text(e.get('damage')), sep='|')\n";
  for (const auto& row : rows) {
    Workspace ws;
    const fs::path out = ws.out_dir() / "setup.exe";
    WriteFileBytes(out, row.package);
    const RunResult verify = ws.Pack({"verify", out.string()});
    EXPECT_EQ(1, verify.exit_code) << row.label;
    const std::string prefix = "addon-pack: \"" + out.string() + "\": ";
    ASSERT_TRUE(verify.err.starts_with(prefix) && verify.err.ends_with("\n")) << row.label << ": " << verify.err;
    // What verify says without its prefix and newline becomes the expected text for list and its
    // JSON. The test thus holds the commands to the same words without fixing the words
    // themselves. The assertion before it ensures that the lengths subtracted here fit.
    const std::string damage = verify.err.substr(prefix.size(), verify.err.size() - prefix.size() - 1);

    const RunResult list = ws.Pack({"list", out.string()});
    EXPECT_EQ(1, list.exit_code) << row.label;
    EXPECT_EQ(verify.err, list.err) << row.label;
    EXPECT_NE(std::string::npos, list.out.find("Entries:    " + std::to_string(row.listed.size())))
        << row.label << ":\n" << list.out;
    std::ostringstream json;
    // Damage inside an entry leaves read_stopped null and appears with that entry; damage that
    // stops the reading appears here and with no entry.
    json << "True|" << (row.damaged ? "None" : damage) << "\n";
    for (std::size_t i = 0; i < row.listed.size(); ++i) {
      const EntryInfo& e = listing.entries[i];
      // An empty optional equals no index, so rows where the reading stopped mark none of their
      // entries.
      const bool damaged = row.damaged == i;
      std::ostringstream line;
      // setw holds for the next item only, hence one for each column. A damaged entry keeps its
      // packed size but shows "?" for the inflated one, which JSON gives as null.
      line << std::setw(12) << e.EntrySize << std::setw(12) << (damaged ? "?" : std::to_string(e.InflatedSize))
           << "  " << e.EntryName << (damaged ? "  [damaged: " + damage + "]" : "") << "\n";
      EXPECT_NE(std::string::npos, list.out.find(line.str())) << row.label << ": " << line.str() << "in\n" << list.out;
      json << e.EntryName << "|" << (damaged ? "None" : std::to_string(e.InflatedSize)) << "|"
           << (damaged ? damage : "None") << "\n";
    }
    if (!row.damaged) {
      EXPECT_TRUE(list.out.ends_with("  [damaged: " + damage + "; nothing after it can be read]\n"))
          << row.label << ":\n" << list.out;
    }
    // Here too the exit code would be Python's; that list fails on this package is checked by the
    // plain run above.
    const RunResult list_json = ws.Execute(
        "sh", {"-c", "\"$0\" list --json \"$1\" | python3 -c \"$2\"", ADDON_PACK, out.string(), script});
    EXPECT_EQ(json.str(), list_json.out) << row.label << ": " << list_json.err;
  }
  // Without its trailer there is nothing to list: the error alone, as before.
  Workspace ws;
  const fs::path out = ws.out_dir() / "setup.exe";
  // One changed letter near the end is enough for the package not to be found. Searching only the
  // last 1037 bytes keeps an earlier "Plus" from being hit instead.
  WriteFileBytes(out, Patched(sound, sound.size() - 1037, "Plus", "Plum"));
  const RunResult list = ws.Pack({"list", out.string()});
  EXPECT_EQ(1, list.exit_code);
  EXPECT_EQ("", list.out);
  EXPECT_EQ("addon-pack: \"" + out.string() + "\": not an add-on installer (no package found at its end)\n", list.err);
}

}  // namespace
}  // namespace addon::test
