// Byte sources and sinks the package code reads from and writes to, so a package on disk
// is never read whole and tests can work on packages held in memory; the signed 32-bit
// little-endian numbers the format stores (DataOffset, ListLength), and the little-endian
// fields of the PE headers the packer writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace addon {

inline std::int32_t LoadInt32Le(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

inline void StoreInt32Le(std::int32_t value, std::span<std::uint8_t, 4> bytes) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The `width` (1 to 4) low bytes of `value`, little-endian, at bytes[at...]; throws
// std::out_of_range when they do not fit. The PE headers and resources are written so.
inline void StoreLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The same, added at the end of `bytes`.
inline void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Random-access bytes of known size (a package file, a stub, an entry's content).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `out` with the bytes at [offset, offset + out.size()). Throws std::out_of_range
  // when that range reaches past Size(), std::runtime_error when reading fails.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Hands every byte of `source` to `use`, in order, a chunk of at most 64 KiB at a time, so a
// source of any size is read with bounded memory.
template <typename Use>
void ReadInChunks(const ByteSource& source, Use use) {
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  const std::uint64_t size = source.Size();
  for (std::uint64_t offset = 0; offset < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    const std::span<std::uint8_t> chunk(buffer.data(), n);
    source.ReadAt(offset, chunk);
    use(std::span<const std::uint8_t>(chunk));
    offset += n;
  }
}

// A ByteSource over bytes in memory; the bytes must outlive it.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where written bytes go, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Throws std::runtime_error when the bytes cannot be stored.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace addon
