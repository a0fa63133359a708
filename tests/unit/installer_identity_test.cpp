// The installer's identity written into stubs: the real stub of the cross build, the same
// signed and read back unsigned, and a made-up stub with no icon, each with ASCII texts,
// texts beyond ASCII and no publisher. Every row must keep the stub's other resources, read
// back what was written, give the stub back byte for byte and leave a sound header.
// The stub's resources that stay are not copied: the new directory points at them.
#include "packing/installer_identity.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "package/byte_io.h"
#include "package/file_io.h"
#include "package/pe_image.h"
#include "package/pe_signature.h"
#include "text/text.h"
#include "packing/resource_tree.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/icon_file.h"
#include "tests/support/test_signer.h"

namespace addon {
namespace {

using test::Bytes;

// Writes an identity (texts, version numbers and perhaps an icon) into PE stubs and checks the
// result from several sides: read back, taken out again, checksum and resource directory. CheckRow
// does this for one stub and one row of kTexts, and the first test runs it for every pairing.
// MadeUpStub builds a small image by hand, so that a test can bend a single header field and see
// how the writer reacts. The remaining tests take the refusals, the version parser, the icon
// parser and the resource tree on their own.
std::u16string Utf16(std::string_view utf8) { return EncodeUtf16(*DecodeUtf8(utf8)); }

constexpr std::uint32_t kManifestType = 24;

// A PE32 image with one resource section at RVA 0x1000 holding `resources`, the section
// table's room ending at `size_of_headers`.
Bytes MadeUpStub(const std::vector<Resource>& resources, std::uint32_t size_of_headers = 0x400) {
  // Resource data entries hold RVAs, not offsets into the section, so the tree must be built for
  // the same 0x1000 that the section header and the data directory give below.
  const Bytes tree = BuildResourceTree(resources, 0x1000);
  // Rounded up to the FileAlignment of 0x200: a tree of 0x201 bytes takes 0x400 in the file.
  const std::uint32_t raw_size = static_cast<std::uint32_t>((tree.size() + 0x1FF) / 0x200 * 0x200);
  Bytes image(size_of_headers + raw_size, 0);
  image[0] = 'M', image[1] = 'Z';
  // The DOS header's field at 0x3C points at the PE signature. The COFF header follows it at 0x84
  // and, being 20 bytes long, puts the optional header at 0x98.
  StoreLittleEndian(image, 0x3C, 0x80, 4);
  StoreLittleEndian(image, 0x80, 0x00004550, 4);
  StoreLittleEndian(image, 0x84, 0x14C, 2);  // i386
  StoreLittleEndian(image, 0x86, 1, 2);      // one section
  // SizeOfOptionalHeader: 96 fixed bytes and 16 data directories of 8 bytes make 224. The section
  // table starts right behind, at 0x98 + 224.
  StoreLittleEndian(image, 0x94, 224, 2);
  StoreLittleEndian(image, 0x96, 0x102, 2);
  const std::size_t optional = 0x98;
  StoreLittleEndian(image, optional, 0x10B, 2);
  StoreLittleEndian(image, optional + 32, 0x1000, 4);  // SectionAlignment
  StoreLittleEndian(image, optional + 36, 0x200, 4);   // FileAlignment
  // SizeOfImage is one page for the headers and the tree rounded up to whole pages, so a tree of
  // 0x1001 bytes gives 0x3000.
  StoreLittleEndian(image, optional + 56,
                    0x1000 + static_cast<std::uint32_t>((tree.size() + 0xFFF) / 0x1000 * 0x1000), 4);
  StoreLittleEndian(image, optional + 60, size_of_headers, 4);
  StoreLittleEndian(image, optional + 92, 16, 4);
  // The resource directory is number 2 of the data directories, hence 2 * 8 = 16 for its RVA and
  // 20 for its size.
  StoreLittleEndian(image, optional + 96 + 16, 0x1000, 4);
  StoreLittleEndian(image, optional + 96 + 20, static_cast<std::uint32_t>(tree.size()), 4);
  const std::size_t section = optional + 224;
  image[section] = '.', image[section + 1] = 'r', image[section + 2] = 's', image[section + 3] = 'r',
  image[section + 4] = 'c';
  // The section header gives the exact tree size as its virtual size, and the rounded size and the
  // file offset for the raw data.
  StoreLittleEndian(image, section + 8, static_cast<std::uint32_t>(tree.size()), 4);
  StoreLittleEndian(image, section + 12, 0x1000, 4);
  StoreLittleEndian(image, section + 16, raw_size, 4);
  StoreLittleEndian(image, section + 20, size_of_headers, 4);
  StoreLittleEndian(image, section + 36, 0x40000040, 4);
  std::copy(tree.begin(), tree.end(), image.begin() + size_of_headers);
  // Has to stay the last store, since the checksum covers the headers and the tree; a change after
  // it would leave a stale sum.
  StoreLittleEndian(image, optional + 64, ReadPeCheckSum(MemorySource(image))->computed, 4);
  return image;
}

// One resource known by numbers and one by texts, neither a version nor an icon, so both must
// survive every rewrite. The RVA is empty because nothing is laid out yet.
const std::vector<Resource> kManifestOnly = {
    {{{}, kManifestType}, {{}, 1}, 0x409, 0, test::ToBytes("<assembly>asInvoker</assembly>"), std::nullopt},
    {{u"NOTES", 0}, {u"README", 0}, 0, 0, test::ToBytes("named type and name"), std::nullopt},
};

Bytes ShippedStub() { return test::ReadFileBytes(ADDON_INSTALLER_EXE); }

// The shipped stub signed by osslsigncode, read back as it was before signing.
Bytes SignedStubImage() {
  const test::TestSigner signer;
  const Bytes signed_file = test::ReadFileBytes(signer.Sign(ShippedStub(), "stub"));
  const MemorySource source(signed_file);
  const UnsignedImage image(source);
  Bytes bytes(image.Size());
  image.ReadAt(0, bytes);
  return bytes;
}

struct Texts {
  const char* label;
  const char *name, *version, *publisher, *copyright;
  bool icon;
  const char* file_version;
};

// The row without an icon is needed as well: there the stub's own icons have to stay, while the
// other rows replace them.
const Texts kTexts[] = {
    {"ASCII", "My Addon", "2.4.1-beta", "Varnek Labs", "(c) 2026 Varnek Labs", true, "2.4.1.0"},
    {"beyond ASCII", "Мой аддон — ×", "1.2 β", "Éditions Café", "© 2026 Ødegård", false, "1.2.0.0"},
    {"no publisher", "Tool", "v3", "", "", true, "3.0.0.0"},
};

const test::IconSquare kSquares[] = {{16, 0xE01B84}, {32, 0x1BE0C4}};

InstallerIdentity IdentityOf(const Texts& t) {
  InstallerIdentity id;
  id.product_name = Utf16(t.name);
  id.product_version = Utf16(t.version);
  id.description = Utf16(std::string(t.name) + " (Orvalin add-on installer)");
  id.original_filename = u"Setup.exe";
  id.company = Utf16(t.publisher);
  id.copyright = Utf16(t.copyright);
  id.file_version = FileVersionNumbers(t.version);
  // Without an icon in the row the field keeps its default, and CheckRow then expects the stub's
  // icons to be left alone.
  if (t.icon) id.icon = test::IconFile({std::begin(kSquares), std::end(kSquares)});
  return id;
}

// An icon is stored as single images plus a group that lists them, so both types count as replaced
// together.
bool IsIconType(const Resource& r) {
  return r.type == ResourceName{{}, kIconType} || r.type == ResourceName{{}, kGroupIconType};
}

// Needs a stub that carries no identity yet: reading or removing one there must find nothing, and
// writing a second one over the first must throw.
void CheckRow(const std::string& stub_label, const Bytes& stub, const Texts& t) {
  SCOPED_TRACE(stub_label + ", " + t.label);
  const InstallerIdentity identity = IdentityOf(t);
  const Bytes image = WriteIdentity(stub, identity);

  EXPECT_EQ(image.size() % 512, 0u);
  const auto sum = ReadPeCheckSum(MemorySource(image));
  // A failed ASSERT returns from CheckRow alone, so the caller goes on with the other rows. It
  // also guards the dereference below.
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->stored, sum->computed);
  // Writing twice must give equal bytes, so nothing that differs between runs, such as the time,
  // may enter the image.
  EXPECT_EQ(WriteIdentity(stub, identity), image) << "not reproducible";
  EXPECT_EQ(WithoutIdentity(image), std::optional(stub)) << "the stub does not come back out";
  EXPECT_FALSE(WithoutIdentity(stub));
  EXPECT_FALSE(ReadIdentity(stub));
  EXPECT_THROW(WriteIdentity(image, identity), std::runtime_error);

  const auto read = ReadIdentity(image);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->product_name, t.name);
  EXPECT_EQ(read->product_version, t.version);
  EXPECT_EQ(read->company, t.publisher);
  EXPECT_EQ(read->copyright, t.copyright);
  EXPECT_EQ(read->icon_sizes, t.icon ? "16x16, 32x32" : "");
  EXPECT_EQ(PeFileVersion(MemorySource(image)), std::optional<std::string>(t.file_version));

  // The stub's resources stay, but its version resource and (with the author's) its icons.
  const std::vector<Resource> before = ReadResources(stub), after = ReadResources(image);
  for (const Resource& r : before) {
    // The version resource gives way in every row, the icons only where the identity has its own.
    const bool replaced = r.type == ResourceName{{}, kVersionType} || (t.icon && IsIconType(r));
    const auto kept = std::find_if(after.begin(), after.end(), [&](const Resource& a) {
      // kept where it lies in the stub, not copied
      return a.type == r.type && a.name == r.name && a.language == r.language && a.data == r.data &&
             a.rva == r.rva;
    });
    // Checked both ways: a resource that should stay but is lost fails, and so does one that
    // should be replaced but is still there. A new version resource under the same type and name
    // is no match, as data and RVA are compared too.
    EXPECT_EQ(kept != after.end(), !replaced) << "type " << r.type.id << " name " << r.name.id;
  }
  const auto icons = std::count_if(after.begin(), after.end(), [](const Resource& r) {
    return r.type == ResourceName{{}, kIconType};
  });
  if (t.icon) {
    const auto images = ParseIconFile(identity.icon);
    // The count must equal the two squares of kSquares, which also shows that none of the stub's
    // icons is left among them.
    ASSERT_EQ(icons, 2);
    for (const Resource& r : after) {
      if (r.type == ResourceName{{}, kIconType}) {
        // Icon resources are numbered from 1 and the parsed images from 0, so resource 1 holds
        // image 0. at() throws if an ID lies outside the list.
        EXPECT_EQ(r.data, images.at(r.name.id - 1).data);
      }
    }
  }
}

TEST(InstallerIdentity, EveryStubEveryText) {
  // Held as functions, so that a stub is read, signed or built only when its turn comes.
  const std::pair<std::string, std::function<Bytes()>> stubs[] = {
      {"the shipped stub", ShippedStub},
      {"the shipped stub, signed", SignedStubImage},
      {"a stub with no icon", [] { return MadeUpStub(kManifestOnly); }},
      // The new section goes past every section, not only past SizeOfImage.
      {"a stub whose SizeOfImage ends before its section",
       [] {
         Bytes stub = MadeUpStub(kManifestOnly);
         // 0x98 + 56 is SizeOfImage. At 0x1000 it ends where the resource section begins, so a
         // section placed by this field alone would land on the existing one.
         StoreLittleEndian(stub, 0x98 + 56, 0x1000, 4);
         // The changed header makes the old checksum wrong, so it is computed anew and the stub
         // differs from a sound one in SizeOfImage alone.
         StoreLittleEndian(stub, 0x98 + 64, ReadPeCheckSum(MemorySource(stub))->computed, 4);
         return stub;
       }},
  };
  for (const auto& [label, make] : stubs) {
    const Bytes stub = make();
    for (const Texts& t : kTexts) CheckRow(label, stub, t);
  }
}

TEST(InstallerIdentity, RefusesStubsItCannotRewrite) {
  const struct {
    const char* label;
    Bytes stub;
    const char* reason;
  } rows[] = {
      // The headers end right after the one section header there is.
      {"no room for a section header", MadeUpStub(kManifestOnly, 0x98 + 224 + 40),
       "its headers have no room for one more section"},
      {"a FileAlignment of 3",
       [] {
         Bytes stub = MadeUpStub(kManifestOnly);
         // FileAlignment must be a power of two, which 3 is not.
         StoreLittleEndian(stub, 0x98 + 36, 3, 4);
         return stub;
       }(),
       "its section and file alignments are not a PE program's"},
      {"a SectionAlignment below the FileAlignment",
       [] {
         Bytes stub = MadeUpStub(kManifestOnly);
         // 0x100 is a power of two, but lies below the FileAlignment of 0x200 that MadeUpStub
         // sets, so the relation of the two is what gets refused.
         StoreLittleEndian(stub, 0x98 + 32, 0x100, 4);
         return stub;
       }(),
       "its section and file alignments are not a PE program's"},
  };
  for (const auto& row : rows) {
    try {
      // The identity is one that the test above writes without trouble, so a refusal here comes
      // from the stub.
      WriteIdentity(row.stub, IdentityOf(kTexts[0]));
      // ADD_FAILURE records the miss and lets the loop go on, where FAIL would leave the test and
      // skip the later rows.
      ADD_FAILURE() << row.label << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::string("cannot write the add-on's version resource into the stub: ") + row.reason)
          << row.label;
    }
  }
}

TEST(InstallerIdentity, FileVersionFromVersionTexts) {
  const struct {
    const char* text;
    std::array<std::uint16_t, 4> numbers;
  } rows[] = {
      {"1.2", {1, 2, 0, 0}},
      {"2.4.1-beta", {2, 4, 1, 0}},
      {"v3", {3, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"V10.0", {10, 0, 0, 0}},
      {"beta", {0, 0, 0, 0}},
      {"1..2", {1, 0, 0, 0}},
      {"65535.65536", {65535, 0, 0, 0}},
      {"2024-05-01", {2024, 0, 0, 0}},
  };
  for (const auto& row : rows) EXPECT_EQ(FileVersionNumbers(row.text), row.numbers) << row.text;
}

TEST(InstallerIdentity, IconFilesAndTheirFaults) {
  // The damage below is aimed by the layout of this file: a header of 6 bytes with the type at 2
  // and the image count at 4, then 16 bytes for each image. With two images the first picture
  // starts at 6 + 32 = 38, and its size field lies at 6 + 8.
  const Bytes good = test::IconFile({{16, 0x102030}, {256, 0x405060}});
  EXPECT_EQ(IconSizes(ParseIconFile(good)), "16x16, 256x256");
  const struct {
    const char* label;
    std::function<void(Bytes&)> damage;
    const char* message;
  } rows[] = {
      {"too short", [](Bytes& b) { b.resize(5); }, "is too short for an icon file"},
      {"a cursor", [](Bytes& b) { b[2] = 2; }, "is not an icon file (.ico)"},
      {"a PNG file", [](Bytes& b) { b = test::ToBytes("\x89PNG\r\n\x1A\n...."); },
       "is not an icon file (.ico)"},
      {"no image", [](Bytes& b) { b[4] = 0; }, "holds no image"},
      {"list cut short", [](Bytes& b) { b.resize(6 + 16); }, "is cut short in its list of images"},
      {"image past the end", [](Bytes& b) { b.resize(b.size() - 1); },
       "is cut short: its image 2 of 2 lies past the end of the file"},
      {"image of nothing", [](Bytes& b) { StoreLittleEndian(b, 6 + 8, 0, 4); },
       "is cut short: its image 1 of 2 lies past the end of the file"},
      {"not a picture", [](Bytes& b) { b[6 + 32] = 41; },
       "has an image 1 of 2 that is neither a bitmap nor a PNG"},
  };
  for (const auto& row : rows) {
    // Each row damages its own copy, so the faults never add up.
    Bytes bytes = good;
    row.damage(bytes);
    try {
      ParseIconFile(bytes);
      ADD_FAILURE() << row.label << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), row.message) << row.label;
    }
  }
}

TEST(ResourceTree, ReadsBackWhatItLaysOut) {
  std::vector<Resource> resources = kManifestOnly;
  // Pushed with language 0x409 before 0x407, so the ascending order checked below cannot come from
  // the input order. The sizes 77 and 13 are no multiples of 4, which shows that lengths come back
  // exact and without padding.
  resources.push_back({{{}, kVersionType}, {{}, 1}, 0x409, 1200, test::PatternBytes(77), std::nullopt});
  resources.push_back({{{}, kVersionType}, {{}, 1}, 0x407, 0, test::PatternBytes(13), std::nullopt});
  const Bytes stub = MadeUpStub(resources);
  const std::vector<Resource> read = ReadResources(stub);
  ASSERT_EQ(read.size(), resources.size());
  // The RVA is left out of the comparison: the resources put in have none, while those read back
  // lie somewhere.
  for (const Resource& r : resources) {
    EXPECT_NE(std::find_if(read.begin(), read.end(),
                           [&](const Resource& a) {
                             return a.type == r.type && a.name == r.name && a.language == r.language &&
                                    a.code_page == r.code_page && a.data == r.data;
                           }),
              read.end());
  }
  // Named entries first, then IDs in ascending order, languages ascending.
  EXPECT_EQ(read[0].type.text, u"NOTES");
  // The version type, 16, comes before the manifest's 24. Index 2 is the same version resource in
  // language 0x409.
  EXPECT_EQ(read[1].type.id, kVersionType);
  EXPECT_EQ(read[1].language, 0x407);
  EXPECT_EQ(read[3].type.id, kManifestType);
  // A second entry with the same type, name and language would have no place of its own in the
  // tree, so the builder has to refuse it.
  resources.push_back(resources.back());
  EXPECT_THROW(BuildResourceTree(resources, 0x1000), std::invalid_argument);
}

}  // namespace
}  // namespace addon
