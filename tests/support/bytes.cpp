// Byte helpers shared by the tests.
#include "tests/support/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "text/text.h"

namespace addon::test {

// The view carries its length, so zero bytes inside the text are copied like the others.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string ToText(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The same seed gives the same letters, from 'a' to 'w'. With seed 1 the first state is
// 1103527590, its upper half is 16838, and 16838 % 23 = 2 gives 'c'.
Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed;
  for (auto& b : bytes) {
    // The state is unsigned, so overflow wraps in a defined way. The letter comes from the upper
    // bits because the low bits of such a generator repeat after short cycles.
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((state >> 16) % 23 + 'a');
  }
  return bytes;
}

// The size must be at least 68 (0x3C + 8), because both copies write into the stub without
// checking its length.
Bytes PeStub(std::size_t size, std::uint8_t seed) {
  Bytes stub = PatternBytes(size, seed);
  const Bytes header = {'M', 'Z'};
  std::copy(header.begin(), header.end(), stub.begin());
  // The first four bytes are the little-endian offset 0x40, which is where the "PE" signature
  // lands when this is copied to 0x3C.
  const Bytes pointer = {0x40, 0, 0, 0, 'P', 'E', 0, 0};
  std::copy(pointer.begin(), pointer.end(), stub.begin() + 0x3C);
  return stub;
}

// The standard fixes mt19937's output, so a seed gives the same bytes with any library. The low 8
// bits of each number are kept.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

Bytes ZlibCompress(std::span<const std::uint8_t> content, int level) {
  // size goes into compress2 as the room in out and comes back as the stream's length, which the
  // resize below trims to.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, content.data(), static_cast<uLong>(content.size()), level) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

Bytes ZlibCompressedZeros(std::uint64_t size) {
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("deflateInit failed");
  const Bytes zeros(1 << 20);
  Bytes out;
  std::uint8_t chunk[1 << 16];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // New input is set only once the last block is used up. For 2.5 MiB the blocks are 1, 1 and
    // 0.5 MiB.
    if (z.avail_in == 0 && size > 0) {
      const auto n = static_cast<uInt>(std::min<std::uint64_t>(size, zeros.size()));
      z.next_in = const_cast<Bytef*>(zeros.data());
      z.avail_in = n;
      size -= n;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    // size counts the bytes not yet handed over, so Z_FINISH starts with the last block and stays
    // until the stream ends. A size of 0 finishes at once, as a valid empty stream.
    rc = deflate(&z, size == 0 ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means that this call could make no progress, and the next turn brings fresh
    // room.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  deflateEnd(&z);
  return out;
}

Bytes ZlibCompressWithDictionary(std::span<const std::uint8_t> content,
                                 std::string_view dictionary) {
  z_stream z{};
  deflateInit(&z, 9);
  // The dictionary has to be set before the first deflate call, so that the stream's header names
  // it by checksum.
  deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                       static_cast<uInt>(dictionary.size()));
  Bytes out(deflateBound(&z, static_cast<uLong>(content.size())) + 16);
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate with dictionary failed");
  return out;
}

Bytes ZlibInflate(std::span<const std::uint8_t> stream) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  Bytes out;
  std::uint8_t buffer[4096];
  int rc = Z_OK;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (rc == Z_OK);
  // A cut-off stream ends the loop with an error code, one that needs a dictionary with
  // Z_NEED_DICT, and bytes after the end leave avail_in above 0. All three are refused.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) throw std::runtime_error("not one whole zlib stream");
  return out;
}

// Byte arithmetic of their own, not the package code's, so tests check that code against
// an independent reading.
std::int32_t Int32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Goes from the highest byte down: 01 02 00 00 gives 2, then 2 * 256 + 1 = 513. The caller makes
  // sure that four bytes exist at this place.
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | bytes[at + i];
  return static_cast<std::int32_t>(value);
}

void AppendInt32(Bytes& bytes, std::int32_t value) {
  // Shifting the unsigned form writes negative numbers in two's complement: -2 becomes FE FF FF
  // FF.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The added bytes must not lie in the same vector, as insert may move its storage while reading
// them.
void Append(Bytes& bytes, std::span<const std::uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

void Append(Bytes& bytes, std::string_view more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

std::string ShownUtf16(std::u16string_view text) { return EncodeUtf8(text); }

}  // namespace addon::test
