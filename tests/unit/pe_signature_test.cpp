// The certificate table of a signed program file and the package's end in front of it,
// on crafted PE headers: which security directories count, and how much padding is skipped.
#include "package/pe_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "package/pe_image.h"
#include "package/trailer.h"
#include "tests/support/bytes.h"

namespace addon {
namespace {

using test::Bytes;

constexpr std::uint32_t kPeAt = 0x80;
constexpr std::uint32_t kOptionalAt = kPeAt + 24;
constexpr std::uint32_t kImageSize = 0x400;

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Headers as a linker writes them for a PE32 (or PE32+) image: MZ, e_lfanew, "PE\0\0",
// the optional header's size and magic, 16 data directories; the rest zero.
Bytes PeImage(bool pe32_plus = false) {
  Bytes image(kImageSize, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put(image, 0x3C, kPeAt, 4);
  Put(image, kPeAt, 0x00004550, 4);  // "PE\0\0"
  Put(image, kPeAt + 20, pe32_plus ? 240 : 224, 2);
  Put(image, kOptionalAt, pe32_plus ? 0x20B : 0x10B, 2);
  Put(image, kOptionalAt + (pe32_plus ? 108 : 92), 16, 4);
  return image;
}

// Data directory entry 4 of a PE32 (or PE32+) header.
void SetSecurityDirectory(Bytes& file, std::uint64_t offset, std::uint64_t size, bool pe32_plus = false) {
  const std::size_t entry = kOptionalAt + (pe32_plus ? 112 : 96) + 4 * 8;
  Put(file, entry, offset, 4);
  Put(file, entry + 4, size, 4);
}

// A table's bytes: a WIN_CERTIFICATE header and some content.
void AppendTable(Bytes& file, std::uint32_t size) {
  const std::size_t at = file.size();
  file.resize(at + size, 0xA5);
  Put(file, at, size, 4);
  Put(file, at + 4, 0x00020200, 4);  // revision 2.0, PKCS#7 signed data
}

struct HeaderRow {
  const char* name;
  std::function<void(Bytes&)> change;  // applied to a PE32 image with a 0x20-byte table at 0x400
  std::optional<std::uint64_t> offset;   // the table found, or none
  std::uint32_t size;
};

const HeaderRow kHeaderRows[] = {
    {"SignedPe32", [](Bytes&) {}, kImageSize, 0x20},
    {"SignedPe32Plus",
     [](Bytes& f) {
       const Bytes plus = PeImage(true);
       std::copy(plus.begin(), plus.end(), f.begin());
       SetSecurityDirectory(f, kImageSize, 0x20, true);
     },
     kImageSize, 0x20},
    {"NoSecurityDirectory", [](Bytes& f) { SetSecurityDirectory(f, 0, 0); }, std::nullopt, 0},
    {"EmptySecurityDirectory", [](Bytes& f) { SetSecurityDirectory(f, kImageSize, 0); }, std::nullopt, 0},
    {"TableEndsBeforeFileEnd", [](Bytes& f) { f.resize(f.size() + 8, 0); }, std::nullopt, 0},
    {"TablePassesFileEnd", [](Bytes& f) { SetSecurityDirectory(f, kImageSize, 0x28); }, std::nullopt, 0},
    {"TableStartsPastFileEnd", [](Bytes& f) { SetSecurityDirectory(f, 0x10000, 0x20); }, std::nullopt, 0},
    // 0xFFFFFFF0 + 0x430 is the file's size modulo 2^32.
    {"OffsetWrapsRoundIn32Bits", [](Bytes& f) { SetSecurityDirectory(f, 0xFFFFFFF0, 0x430); }, std::nullopt, 0},
    {"FourDirectoriesOnly", [](Bytes& f) { Put(f, kOptionalAt + 92, 4, 4); }, std::nullopt, 0},
    {"OptionalHeaderTooShortForEntry4", [](Bytes& f) { Put(f, kPeAt + 20, 96 + 4 * 8 + 7, 2); }, std::nullopt, 0},
    {"OptionalHeaderJustHoldsEntry4", [](Bytes& f) { Put(f, kPeAt + 20, 96 + 5 * 8, 2); }, kImageSize, 0x20},
    {"RomImageMagic", [](Bytes& f) { Put(f, kOptionalAt, 0x107, 2); }, std::nullopt, 0},
    {"NoMz", [](Bytes& f) { f[0] = 'Z'; }, std::nullopt, 0},
    {"NoPeSignature", [](Bytes& f) { f[kPeAt + 2] = 'X'; }, std::nullopt, 0},
    {"PeHeaderPastFileEnd", [](Bytes& f) { Put(f, 0x3C, 0x10000, 4); }, std::nullopt, 0},
    {"PeHeaderNearFourGigabytes", [](Bytes& f) { Put(f, 0x3C, 0xFFFFFFFC, 4); }, std::nullopt, 0},
    {"CutInsideDosHeader", [](Bytes& f) { f.resize(0x30); }, std::nullopt, 0},
    {"CutInsideFileHeader", [](Bytes& f) { f.resize(kPeAt + 10); }, std::nullopt, 0},
    {"CutInsideDirectories", [](Bytes& f) { f.resize(kOptionalAt + 100); }, std::nullopt, 0},
    {"Empty", [](Bytes& f) { f.clear(); }, std::nullopt, 0},
};

TEST(FindCertificateTable, ReadsTheSecurityDirectory) {
  for (const HeaderRow& row : kHeaderRows) {
    Bytes file = PeImage();
    AppendTable(file, 0x20);
    SetSecurityDirectory(file, kImageSize, 0x20);
    row.change(file);

    const auto table = FindCertificateTable(MemorySource(file));

    ASSERT_EQ(table.has_value(), row.offset.has_value()) << row.name;
    if (table) {
      EXPECT_EQ(table->offset, *row.offset) << row.name;
      EXPECT_EQ(table->size, row.size) << row.name;
    } else {
      // A file the table is not found in ends where it ends.
      EXPECT_EQ(FindPackageEnd(MemorySource(file)), file.size()) << row.name;
    }
  }
}

// A packaged image: the headers, `filler` bytes standing in for the rest of the program and
// the entries, and a trailer whose Folder decides its last bytes.
Bytes PackagedImage(std::size_t filler, const std::string& folder) {
  Bytes file = PeImage();
  file.resize(file.size() + filler, 0x5C);
  PackageTrailer trailer;
  trailer.Name = "clip saver";
  trailer.Version = "1.2";
  trailer.Folder = folder;
  trailer.DataOffset = static_cast<std::int32_t>(file.size());
  test::Append(file, EncodeTrailer(trailer));
  return file;
}

// Signs as a signing tool does: zeros up to a multiple of 8, then the table.
Bytes Signed(Bytes file) {
  file.resize((file.size() + 7) / 8 * 8, 0);
  const std::uint64_t offset = file.size();
  AppendTable(file, 0x48);
  SetSecurityDirectory(file, offset, 0x48);
  return file;
}

// A short Folder leaves the trailer ending in zero bytes, which must not be taken for
// padding; a full one ends it in a non-zero byte. Each package length modulo 8 needs its
// own padding.
TEST(FindPackageEnd, SkipsOnlyThePaddingOfSigning) {
  for (const std::string& folder : {std::string("free"), std::string(254, 'f') + "x"}) {
    for (std::size_t filler = 0; filler < 8; ++filler) {
      const Bytes unsigned_file = PackagedImage(filler, folder);
      const Bytes file = Signed(unsigned_file);
      const std::string row = "folder of " + std::to_string(folder.size()) + ", length " +
                              std::to_string(unsigned_file.size()) + " (" +
                              std::to_string(unsigned_file.size() % 8) + " mod 8)";

      const auto table = FindCertificateTable(MemorySource(file));
      ASSERT_TRUE(table.has_value()) << row;
      EXPECT_EQ(table->offset % 8, 0u) << row;
      EXPECT_EQ(table->offset + table->size, file.size()) << row;
      EXPECT_EQ(FindPackageEnd(MemorySource(file)), unsigned_file.size()) << row;
      EXPECT_EQ(FindPackageEnd(MemorySource(unsigned_file)), unsigned_file.size()) << row;
    }
  }
}

TEST(FindCertificateTable, CountsZeroBytesBeforeTheTableUpToSeven) {
  for (std::size_t zeros = 0; zeros <= 12; ++zeros) {
    Bytes file = PeImage();
    file.resize(file.size() + 16 - zeros, 0xEE);
    file.resize(file.size() + zeros, 0);
    const std::uint64_t offset = file.size();
    AppendTable(file, 0x10);
    SetSecurityDirectory(file, offset, 0x10);

    const auto table = FindCertificateTable(MemorySource(file));

    ASSERT_TRUE(table.has_value()) << zeros << " zeros";
    EXPECT_EQ(table->zero_bytes_before, std::min<std::size_t>(zeros, kMaxSignaturePadding)) << zeros << " zeros";
  }
}

// Non-zero bytes between a trailer and the table are not padding: no package ends there.
TEST(FindPackageEnd, NonZeroBytesBeforeTheTableAreNotSkipped) {
  Bytes file = PackagedImage(3, "free");
  file.resize((file.size() + 7) / 8 * 8 + 8, 0xFF);
  const std::uint64_t offset = file.size();
  AppendTable(file, 0x10);
  SetSecurityDirectory(file, offset, 0x10);

  EXPECT_EQ(FindPackageEnd(MemorySource(file)), offset);
}

// Without a trailer before the table, the package ends at the table: the reader then finds
// no package there, as in an unsigned program.
TEST(FindPackageEnd, SignedFileWithoutPackageEndsAtTheTable) {
  const Bytes file = Signed(PeImage());
  EXPECT_EQ(FindPackageEnd(MemorySource(file)), kImageSize);
}

// A table a few bytes from the file's start: only the bytes that are there are counted.
TEST(FindCertificateTable, TableNearTheStartOfTheFile) {
  Bytes file = PeImage();
  SetSecurityDirectory(file, 3, file.size() - 3);  // before it: 'M', 'Z', 0

  const auto table = FindCertificateTable(MemorySource(file));

  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->offset, 3u);
  EXPECT_EQ(table->zero_bytes_before, 1u);
  EXPECT_EQ(FindPackageEnd(MemorySource(file)), 3u);
}

TEST(SourcePrefix, ReadsOnlyThePrefix) {
  const Bytes whole = test::ToBytes("package|certificate");
  const MemorySource source(whole);
  const SourcePrefix prefix(source, 7);
  Bytes out(7);

  EXPECT_EQ(prefix.Size(), 7u);
  prefix.ReadAt(0, out);
  EXPECT_EQ(test::ToText(out), "package");
  Bytes one(1), eight(8);
  EXPECT_THROW(prefix.ReadAt(7, one), std::out_of_range);
  EXPECT_THROW(prefix.ReadAt(0, eight), std::out_of_range);
  EXPECT_THROW(SourcePrefix(source, whole.size() + 1), std::out_of_range);
  EXPECT_NO_THROW(SourcePrefix(source, whole.size()));
}

// Reads all of `source` in pieces of `piece` bytes, so fields cut across pieces are covered.
Bytes ReadInPieces(const ByteSource& source, std::size_t piece) {
  Bytes out(static_cast<std::size_t>(source.Size()));
  for (std::size_t at = 0; at < out.size(); at += piece) {
    source.ReadAt(at, std::span(out).subspan(at, std::min(piece, out.size() - at)));
  }
  return out;
}

// PE32 and PE32+ alike: the file as it was before signing, whatever the read pieces; the
// CheckSum signing wrote becomes the correct one of the cut file.
TEST(UnsignedImage, CutsTheTableAndRestoresWhatSigningWrote) {
  for (const bool pe32_plus : {false, true}) {
    Bytes before = PeImage(pe32_plus);
    before.resize(before.size() + 5, 0x5C);  // signing pads this with three zero bytes
    const std::size_t checksum_at = kOptionalAt + 64;
    Bytes file = before;
    Put(file, checksum_at, 0x0001F00D, 4);  // signing tools write the checksum
    file.resize((file.size() + 7) / 8 * 8, 0);
    const std::uint64_t offset = file.size();
    AppendTable(file, 0x48);
    SetSecurityDirectory(file, offset, 0x48, pe32_plus);
    Bytes expected = before;
    expected.resize(offset, 0);  // the padding stays: the image is cut at the table
    const auto sum = ReadPeCheckSum(MemorySource(expected));
    ASSERT_TRUE(sum.has_value());
    Put(expected, checksum_at, sum->computed, 4);

    const MemorySource source(file);
    const UnsignedImage image(source);
    ASSERT_TRUE(image.table().has_value()) << "PE32+ " << pe32_plus;
    EXPECT_EQ(image.Size(), offset) << "PE32+ " << pe32_plus;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
      EXPECT_EQ(ReadInPieces(image, piece), expected) << "PE32+ " << pe32_plus << ", pieces of " << piece;
    }
    EXPECT_FALSE(FindCertificateTable(MemorySource(expected)).has_value()) << "PE32+ " << pe32_plus;
  }
}

// The stub part of a signed installer (the bytes before its package) reads as the stub was
// built: the directory entry zero and the CheckSum the correct one of the part, not of the
// whole file; a part too short to hold the CheckSum whole keeps the bytes it holds.
TEST(UnsignedImage, ReadsThePartBeforeThePackageAsBuilt) {
  const std::size_t checksum_at = kOptionalAt + 64;
  const Bytes stub = PeImage();
  Bytes file = stub;
  file.resize(file.size() + 0x50, 0x7E);  // the package
  Put(file, checksum_at, 0x0001F00D, 4);
  const std::uint64_t offset = file.size();
  AppendTable(file, 0x30);
  SetSecurityDirectory(file, offset, 0x30);
  const MemorySource source(file);
  const auto table = FindCertificateTable(source);
  ASSERT_TRUE(table.has_value());

  Bytes as_built = stub;
  Put(as_built, checksum_at, ReadPeCheckSum(MemorySource(stub))->computed, 4);
  const Bytes cut_in_checksum(file.begin(), file.begin() + checksum_at + 2);
  const struct {
    const char* name;
    std::uint64_t size;
    Bytes expected;
  } rows[] = {
      {"the stub", stub.size(), as_built},
      {"cut inside the CheckSum", checksum_at + 2, cut_in_checksum},
      {"past the table's start", file.size(), [&] {
         Bytes whole(file.begin(), file.begin() + offset);
         Put(whole, kOptionalAt + 96 + 4 * 8, 0, 8);
         Put(whole, checksum_at, ReadPeCheckSum(MemorySource(whole))->computed, 4);
         return whole;
       }()},
  };
  for (const auto& row : rows) {
    const UnsignedImage part(source, table, row.size);
    EXPECT_EQ(ReadInPieces(part, 3), row.expected) << row.name;
  }
  EXPECT_THROW(UnsignedImage(source, std::nullopt, file.size() + 1), std::out_of_range);
}

TEST(UnsignedImage, ReadsAnUnsignedFileUnchanged) {
  Bytes file = PeImage();
  Put(file, kOptionalAt + 64, 0x0001F00D, 4);
  SetSecurityDirectory(file, kImageSize - 0x20, 0x40);  // passes the end: not a table
  const MemorySource source(file);
  const UnsignedImage image(source);
  EXPECT_FALSE(image.table().has_value());
  EXPECT_EQ(ReadInPieces(image, 7), file);
}

}  // namespace
}  // namespace addon
