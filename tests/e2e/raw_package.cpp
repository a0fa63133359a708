// Hand-made packages for the end-to-end tests.
#include "raw_package.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace e2e {

Bytes Zlib(const Bytes& content, int level) {
  // The worst-case size for this input; compress2 replaces it with the length really written, to
  // which the buffer is then trimmed.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, content.data(), static_cast<uLong>(content.size()), level) != Z_OK)
    throw std::runtime_error("compress2");
  out.resize(size);
  return out;
}

Bytes Noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

void RawPackage::Add(const std::string& name, const Bytes& stored, std::optional<std::string> size_text) {
  // `size_text` changes only the list line: 12 stored bytes with "99" give "name|99", yet all 12
  // are appended.
  list += name + "|" + size_text.value_or(std::to_string(stored.size())) + "\r\n";
  entries.insert(entries.end(), stored.begin(), stored.end());
}

Bytes RawPackage::Tail() const {
  Bytes out;
  const auto length = static_cast<std::uint32_t>(list_length.value_or(static_cast<std::int32_t>(list.size())));
  // Least significant byte first, so 258 becomes 02 01 00 00; a `list_length` of -1 becomes FF FF
  // FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), list.begin(), list.end());
  out.insert(out.end(), entries.begin(), entries.end());
  out.insert(out.end(), gap.begin(), gap.end());
  addon::PackageTrailer t = trailer;
  // Set on a copy, so any DataOffset put into `trailer` itself is ignored; only `data_offset`
  // overrides the stub's length.
  t.DataOffset = data_offset.value_or(static_cast<std::int32_t>(InstallerStub().size()));
  auto bytes = addon::EncodeTrailer(t);
  // A length byte, then the text, written over the encoded trailer's start. The trailer's size
  // stays the same, so `magic` must be shorter than it, and one longer than "Plus" overwrites the
  // bytes that follow.
  bytes[0] = static_cast<std::uint8_t>(magic.size());
  std::copy(magic.begin(), magic.end(), bytes.begin() + 1);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace e2e
