// A package laid out by hand, so every field can be made wrong on purpose, and the byte
// helpers the hand-made packages use (zlib streams, seeded noise).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/trailer.h"
#include "scenario.h"

namespace e2e {

// One complete zlib stream of `content` at compression `level`.
Bytes Zlib(const Bytes& content, int level = 9);

// `n` bytes from a Mersenne twister seeded with `seed`: the same bytes every time.
Bytes Noise(std::size_t n, unsigned seed);

struct RawPackage {
  std::string list;                 // the list text, as stored
  Bytes entries;                    // the entries' bytes, back to back
  Bytes gap;                        // bytes between the entries and the trailer
  addon::PackageTrailer trailer = SampleTrailer();
  std::optional<std::int32_t> list_length;   // default: list.size()
  std::optional<std::int32_t> data_offset;   // default: the stub's length
  std::string magic = "Plus";

  // One entry per (name, stored bytes); the line ends with CR LF.
  void Add(const std::string& name, const Bytes& stored, std::optional<std::string> size_text = {});

  // ListLength, list text, entries, gap and trailer: what follows the stub.
  Bytes Tail() const;
};

}  // namespace e2e
