// The PE CheckSum and the version resource's file version read from crafted images: sums
// worked out by hand, and every damaged header or resource directory read as no version.
#include "package/pe_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/bytes.h"

namespace addon {
namespace {

using test::Bytes;

constexpr std::uint32_t kPeAt = 0x80;
constexpr std::uint32_t kOptionalAt = kPeAt + 24;
constexpr std::uint32_t kSectionsAt = kOptionalAt + 224;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::uint32_t kResourceAt = 0x200;  // file offset of the resource section

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// MZ, e_lfanew, "PE\0\0", a PE32 optional header of 224 bytes with 16 directories; the
// rest zero. Its words sum to 0x5A4D + 0x80 + 0x4550 + 0xE0 + 0x10B + 0x10 = 0xA218.
Bytes BareImage(std::size_t size = 0x400) {
  Bytes image(size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put(image, 0x3C, kPeAt, 4);
  Put(image, kPeAt, 0x00004550, 4);
  Put(image, kPeAt + 20, 224, 2);
  Put(image, kOptionalAt, 0x10B, 2);
  Put(image, kOptionalAt + 92, 16, 4);
  return image;
}

TEST(PeCheckSum, HandWorkedSums) {
  const struct {
    const char* label;
    std::function<void(Bytes&)> change;
    std::uint32_t stored, computed;
  } rows[] = {
      {"headers only", [](Bytes&) {}, 0, 0xA218 + 0x400},
      {"the field itself counts as zero", [](Bytes& b) { Put(b, kOptionalAt + 64, 0x12345678, 4); },
       0x12345678, 0xA218 + 0x400},
      // 0xFFFF added with the carry folded back in leaves the sum as it was.
      {"carries fold back", [](Bytes& b) { Put(b, 0x300, 0xFFFFFFFF, 4); }, 0, 0xA218 + 0x400},
      {"a last odd byte is a word's low byte", [](Bytes& b) { b.push_back(0x12); }, 0,
       0xA218 + 0x12 + 0x401},
  };
  for (const auto& row : rows) {
    Bytes image = BareImage();
    row.change(image);
    const auto sum = ReadPeCheckSum(MemorySource(image));
    ASSERT_TRUE(sum.has_value()) << row.label;
    EXPECT_EQ(sum->at, kOptionalAt + 64) << row.label;
    EXPECT_EQ(sum->stored, row.stored) << row.label;
    EXPECT_EQ(sum->computed, row.computed) << row.label;
  }
  Bytes not_pe = BareImage();
  not_pe[0] = 'X';
  EXPECT_FALSE(ReadPeCheckSum(MemorySource(not_pe)).has_value());
}

// One .rsrc section at RVA 0x1000 (file offset 0x200) holding type 16 > name 1 > language
// 0x409 > a VS_VERSIONINFO whose fixed part says 1.2.3.4.
Bytes VersionedImage() {
  Bytes image = BareImage(0x400);
  Put(image, kPeAt + 6, 1, 2);                                   // one section
  Put(image, kOptionalAt + 96 + 2 * 8, kResourceRva, 4);         // resource directory
  Put(image, kOptionalAt + 96 + 2 * 8 + 4, 0x100, 4);
  Put(image, kSectionsAt + 8, 0x200, 4);                          // VirtualSize
  Put(image, kSectionsAt + 12, kResourceRva, 4);                  // VirtualAddress
  Put(image, kSectionsAt + 16, 0x200, 4);                         // SizeOfRawData
  Put(image, kSectionsAt + 20, kResourceAt, 4);                   // PointerToRawData
  // Three directories of one ID entry each, 0x18 bytes apart, then the data entry.
  const std::uint32_t ids[] = {16, 1, 0x409};
  for (std::uint32_t level = 0; level < 3; ++level) {
    const std::uint32_t at = kResourceAt + level * 0x18;
    Put(image, at + 14, 1, 2);
    Put(image, at + 16, ids[level], 4);
    Put(image, at + 20, (level < 2 ? 0x80000000u : 0) | (level + 1) * 0x18, 4);
  }
  const std::uint32_t block_rva = kResourceRva + 0x60;
  Put(image, kResourceAt + 0x48, block_rva, 4);
  Put(image, kResourceAt + 0x48 + 4, 92, 4);
  const std::uint32_t block = kResourceAt + 0x60;
  Put(image, block + 40, 0xFEEF04BD, 4);
  Put(image, block + 48, 0x00010002, 4);  // FileVersionMS: 1.2
  Put(image, block + 52, 0x00030004, 4);  // FileVersionLS: 3.4
  return image;
}

TEST(PeFileVersion, ReadsTheFixedFileVersionOrNothing) {
  const struct {
    const char* label;
    std::function<void(Bytes&)> change;
    std::optional<std::string> version;
  } rows[] = {
      {"intact", [](Bytes&) {}, "1.2.3.4"},
      {"no resource directory", [](Bytes& b) { Put(b, kOptionalAt + 96 + 16, 0, 4); }, std::nullopt},
      {"resource address in no section", [](Bytes& b) { Put(b, kOptionalAt + 96 + 16, 0x9000, 4); },
       std::nullopt},
      {"no version type", [](Bytes& b) { Put(b, kResourceAt + 16, 3, 4); }, std::nullopt},
      {"a data entry where a directory belongs", [](Bytes& b) { Put(b, kResourceAt + 20, 0x18, 4); },
       std::nullopt},
      {"a directory where the data entry belongs",
       [](Bytes& b) { Put(b, kResourceAt + 0x30 + 20, 0x80000000u | 0x48, 4); }, std::nullopt},
      {"a directory pointing outside the file",
       [](Bytes& b) { Put(b, kResourceAt + 20, 0x80000000u | 0x7FFFFFF0, 4); }, std::nullopt},
      {"a block too short for the fixed part", [](Bytes& b) { Put(b, kResourceAt + 0x4C, 60, 4); },
       std::nullopt},
      {"wrong fixed-part signature", [](Bytes& b) { Put(b, kResourceAt + 0x60 + 40, 0xFEEF04BC, 4); },
       std::nullopt},
      {"section table cut off", [](Bytes& b) { b.resize(kSectionsAt + 10); }, std::nullopt},
      {"no PE signature", [](Bytes& b) { b[kPeAt] = 'X'; }, std::nullopt},
  };
  for (const auto& row : rows) {
    Bytes image = VersionedImage();
    row.change(image);
    EXPECT_EQ(PeFileVersion(MemorySource(image)), row.version) << row.label;
  }
}

}  // namespace
}  // namespace addon
