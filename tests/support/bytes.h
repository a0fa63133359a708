// Byte helpers shared by the tests: texts as bytes, made-up content, zlib streams and the
// package's 32-bit numbers. zlib is called directly here, so the package's own inflater
// and deflater are checked against zlib itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace addon::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(std::span<const std::uint8_t> bytes);

// Content that does not compress to nothing: a repeating but uneven pattern of letters.
Bytes PatternBytes(std::size_t size, std::uint32_t seed = 1);

// A stub the packer takes for a program: "MZ", e_lfanew, "PE\0\0"; pattern bytes after.
Bytes PeStub(std::size_t size = 4096, std::uint8_t seed = 99);
// Content that does not compress at all: `size` bytes from a Mersenne twister seeded with
// `seed`, the same bytes every time.
Bytes Noise(std::size_t size, unsigned seed);

// One zlib stream of `content`, made by zlib's compress2.
Bytes ZlibCompress(std::span<const std::uint8_t> content, int level = 9);
// One zlib stream of `size` zero bytes, made a block at a time, so a large entry costs
// little memory to make.
Bytes ZlibCompressedZeros(std::uint64_t size);
// One zlib stream that needs the preset dictionary `dictionary`.
Bytes ZlibCompressWithDictionary(std::span<const std::uint8_t> content,
                                 std::string_view dictionary);
// Inflates one whole zlib stream with zlib; throws std::runtime_error when it is not one.
Bytes ZlibInflate(std::span<const std::uint8_t> stream);

// The signed 32-bit little-endian number at `at`.
std::int32_t Int32At(std::span<const std::uint8_t> bytes, std::size_t at);
void AppendInt32(Bytes& bytes, std::int32_t value);
void Append(Bytes& bytes, std::span<const std::uint8_t> more);
void Append(Bytes& bytes, std::string_view more);

// UTF-16 text as UTF-8, for a failure message.
std::string ShownUtf16(std::u16string_view text);

}  // namespace addon::test
