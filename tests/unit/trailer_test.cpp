// PackageTrailer decoding and encoding, byte by byte.
#include "package/trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/bytes.h"

namespace addon {
namespace {

using test::Bytes;

// Writes a length byte and then the text, leaving the rest of the field as it was. "Plus" at 0
// becomes 4, P, l, u, s in bytes 0 to 4, and bytes 5 to 8 keep the filler. Nothing is checked: the
// text must be at most 255 bytes, or the length byte wraps, and must fit in the record.
void PutText(Bytes& record, std::size_t at, std::string_view text) {
  record[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

// A trailer written field by field at the documented offsets, with `filler` in every
// byte no field uses.
Bytes HandMadeTrailer(std::uint8_t filler = 0) {
  // The fields lie end to end: 9 bytes of magic, three text areas of 256 bytes from 9, 265 and
  // 521, the four-byte offset at 777, and a last text area at 781 that ends at 1037. A text area
  // is one length byte and room for 255 more.
  Bytes record(kTrailerSize, filler);
  PutText(record, 0, "Plus");
  PutText(record, 9, "My Addon");
  PutText(record, 265, "1.2");
  PutText(record, 521, "add");
  // Lowest byte first: 0x06 * 65536 + 0x12 * 256 = 393,216 + 4,608 = 397,824.
  const std::uint8_t data_offset[] = {0x00, 0x12, 0x06, 0x00};  // 397,824
  std::copy(std::begin(data_offset), std::end(data_offset), record.begin() + 777);
  PutText(record, 781, "free");
  return record;
}

TEST(Trailer, DecodesFieldsAtTheirOffsets) {
  const auto t = DecodeTrailer(HandMadeTrailer());
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ("My Addon", t->Name);
  EXPECT_EQ("1.2", t->Version);
  EXPECT_EQ("add", t->Kind);
  EXPECT_EQ(397824, t->DataOffset);
  EXPECT_EQ("free", t->Folder);
}

TEST(Trailer, DontCareBytesAreIgnored) {
  // A decoder that read past a text's length byte would pick up the filler. 0x50 is the letter P,
  // so such leftovers would even look like text.
  for (std::uint8_t filler : {0x00, 0xAB, 0xFF, 0x50}) {
    const auto t = DecodeTrailer(HandMadeTrailer(filler));
    // The braces make the filler an int, because a uint8_t would be printed as a character.
    ASSERT_TRUE(t.has_value()) << "filler " << int{filler};
    EXPECT_EQ("My Addon", t->Name) << "filler " << int{filler};
    EXPECT_EQ("1.2", t->Version) << "filler " << int{filler};
    EXPECT_EQ("add", t->Kind) << "filler " << int{filler};
    EXPECT_EQ("free", t->Folder) << "filler " << int{filler};
    EXPECT_EQ(397824, t->DataOffset) << "filler " << int{filler};
  }
}

TEST(Trailer, MagicMustReadPlus) {
  struct Row {
    const char* label;
    Bytes magic;  // the 9 bytes of the Magic field
    bool matches;
  };
  // The length byte must be exactly 4 and the next four bytes must match, case included; what lies
  // behind them in the field is ignored. Lengths 9 and 255 reach past the 8 bytes that the field
  // has for text.
  const Row rows[] = {
      {"length 4 Plus", {4, 'P', 'l', 'u', 's', 0, 0, 0, 0}, true},
      {"length 4 Plus, leftovers behind", {4, 'P', 'l', 'u', 's', 'X', 'Y', 'Z', 'W'}, true},
      {"length 5 Plus!", {5, 'P', 'l', 'u', 's', '!', 0, 0, 0}, false},
      {"length 5 Plus and a NUL", {5, 'P', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"length 3 Plu", {3, 'P', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"lower case plus", {4, 'p', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"upper case PLUS", {4, 'P', 'L', 'U', 'S', 0, 0, 0, 0}, false},
      {"length byte 9, past the area", {9, 'P', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"length byte 255", {255, 'P', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"length 0", {0, 'P', 'l', 'u', 's', 0, 0, 0, 0}, false},
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    Bytes record = HandMadeTrailer();
    // Only the magic is replaced. The rest of the record stays valid, so the magic alone decides
    // the result.
    std::copy(row.magic.begin(), row.magic.end(), record.begin());
    EXPECT_EQ(row.matches, DecodeTrailer(record).has_value()) << row.label;
  }
}

TEST(Trailer, OnlyExactly1037BytesDecode) {
  struct Row {
    const char* label;
    std::size_t size;
    bool decodes;
  };
  const Row rows[] = {
      {"1036 bytes", 1036, false}, {"1037 bytes", 1037, true}, {"1038 bytes", 1038, false},
      {"1040 bytes", 1040, false}, {"empty", 0, false},
  };
  for (const Row& row : rows) {
    Bytes record = HandMadeTrailer();
    // Cuts the record or pads it with zeros. At 1036 only the last byte is gone, which lies far
    // behind the end of "free" at 785, so the refusal must come from the size and not from a
    // damaged field.
    record.resize(row.size, 0);
    EXPECT_EQ(row.decodes, DecodeTrailer(record).has_value()) << row.label;
  }
}

TEST(Trailer, DataOffsetIsSignedLittleEndianAt777) {
  struct Row {
    const char* label;
    std::uint8_t bytes[4];
    // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit in an int,
    // and the minus sign is applied only after the literal is read.
    std::int32_t value;
  };
  const Row rows[] = {
      {"zero", {0, 0, 0, 0}, 0},
      {"example 397824", {0x00, 0x12, 0x06, 0x00}, 397824},
      {"byte order", {0x01, 0x02, 0x03, 0x04}, 0x04030201},
      {"largest", {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {"minus one", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"smallest", {0x00, 0x00, 0x00, 0x80}, -2147483647 - 1},
  };
  for (const Row& row : rows) {
    Bytes record = HandMadeTrailer();
    std::copy(std::begin(row.bytes), std::end(row.bytes), record.begin() + 777);
    const auto t = DecodeTrailer(record);
    ASSERT_TRUE(t.has_value()) << row.label;
    // Negative offsets decode like others. Whether an offset makes sense for a given file is not
    // settled by DecodeTrailer.
    EXPECT_EQ(row.value, t->DataOffset) << row.label;

    // The other way round, with the texts left empty, so that only the four bytes at 777 are
    // compared.
    PackageTrailer to_encode;
    to_encode.DataOffset = row.value;
    const auto encoded = EncodeTrailer(to_encode);
    EXPECT_TRUE(std::equal(std::begin(row.bytes), std::end(row.bytes), encoded.begin() + 777))
        << row.label;
  }
}

TEST(Trailer, EncodeWritesEachFieldAndZeroElsewhere) {
  // The members are not in record order: DataOffset comes last here, but sits before Folder in the
  // bytes.
  const PackageTrailer t{"My Addon", "1.2", "add", "free", 397824};
  const auto encoded = EncodeTrailer(t);
  // With every don't-care byte zero, the hand-made record is the exact expected image.
  const Bytes expected = HandMadeTrailer(0);
  // The form of std::equal with four iterators compares the lengths too, so an encoded trailer
  // that is too long or too short also fails.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), encoded.begin(), encoded.end()));
}

TEST(Trailer, EncodeThenDecodeKeepsEveryField) {
  struct Row {
    const char* label;
    PackageTrailer t;
  };
  // Texts of 255 bytes fill their areas to the last byte, so an area off by one would spill into
  // its neighbour or lose a character. Blanks at the ends and the byte E4 must come back
  // unchanged, neither trimmed nor converted.
  const Row rows[] = {
      {"all empty", {"", "", "", "", 0}},
      {"longest texts",
       {std::string(255, 'n'), std::string(255, 'v'), std::string(255, 'k'), std::string(255, 'f'),
        2147483647}},
      {"8-bit and blanks kept", {" N\xE4me ", "v 1", "element", "a\\b", 12}},
      {"negative offset", {"n", "v", "k", "f", -5}},
  };
  for (const Row& row : rows) {
    const auto encoded = EncodeTrailer(row.t);
    const auto decoded = DecodeTrailer(encoded);
    ASSERT_TRUE(decoded.has_value()) << row.label;
    EXPECT_EQ(row.t.Name, decoded->Name) << row.label;
    EXPECT_EQ(row.t.Version, decoded->Version) << row.label;
    EXPECT_EQ(row.t.Kind, decoded->Kind) << row.label;
    EXPECT_EQ(row.t.Folder, decoded->Folder) << row.label;
    EXPECT_EQ(row.t.DataOffset, decoded->DataOffset) << row.label;
  }
}

TEST(Trailer, EncodeRefusesTextsOver255BytesNamingTheField) {
  // One byte more than a length byte can count: 256 cut to eight bits would be 0, and the field
  // would read back as empty.
  const std::string long_text(256, 'x');
  struct Row {
    const char* field;
    PackageTrailer t;
  };
  const Row rows[] = {
      {"Name", {long_text, "", "", "", 0}},
      {"Version", {"", long_text, "", "", 0}},
      {"Kind", {"", "", long_text, "", 0}},
      {"Folder", {"", "", "", long_text, 0}},
  };
  for (const Row& row : rows) {
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well: it has
    // to name the field that is too long.
    try {
      EncodeTrailer(row.t);
      ADD_FAILURE() << row.field << ": no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(row.field), std::string::npos)
          << row.field << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace addon
