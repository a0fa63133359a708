// A package laid out by hand, so every field can be made wrong on purpose: the stub, then
// ListLength, the list text, the entries' bytes, an optional gap, and the trailer. Lengths
// and offsets left unset take the values a writer gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/trailer.h"
#include "tests/support/bytes.h"

namespace addon::test {

struct RawPackage {
  Bytes stub;                               // the program the package is appended to
  std::string list;                         // the list text, as stored
  std::vector<Bytes> entries;               // each entry's bytes, back to back in the file
  Bytes gap;                                // bytes between the entries and the trailer
  PackageTrailer trailer;                   // its DataOffset is not used: see data_offset
  std::optional<std::int32_t> list_length;  // default: list.size()
  std::optional<std::int32_t> data_offset;  // default: stub.size()
  std::string magic = "Plus";               // Magic's text, its length byte its length

  // One entry: the line "name|size" ending in CR LF, the size being the stored bytes'
  // count unless `size_text` is given, and `stored` as its bytes.
  void Add(const std::string& name, const Bytes& stored,
           std::optional<std::string> size_text = std::nullopt);

  // What follows the stub: ListLength, list text, entries, gap and trailer.
  Bytes Tail() const;
  // The whole file: the stub, then Tail().
  Bytes File() const;
};

// An entry of the sample package.
struct SampleEntry {
  std::string name;
  Bytes content;     // pattern bytes, which compress
  Bytes stream;      // its zlib stream, at level 9
  std::string size;  // the stream's size as its list line states it

  // Its list line, without the line end.
  std::string Line() const { return name + "|" + size; }
};
const SampleEntry& SampleEntryA();  // "a.txt", 20000 bytes
const SampleEntry& SampleEntryB();  // "sub\b.bin", 500 bytes

// The valid package the reading tests change one part of: a stub of 100 bytes, the
// trailer "My Addon" 1.2 "add" with Folder "free", and the two sample entries, each line
// ending in CR LF.
RawPackage SamplePackage();
// The sample package with `change` made to it.
RawPackage SamplePackageWith(const std::function<void(RawPackage&)>& change);
// The sample package with another list text and other entries' bytes.
RawPackage SamplePackageListing(const std::string& list, std::vector<Bytes> entries);

}  // namespace addon::test
