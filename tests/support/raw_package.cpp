// Hand-made packages for the tests.
#include "tests/support/raw_package.h"

#include <algorithm>
#include <utility>

namespace addon::test {

// A given size_text changes only what the list claims, never the stored bytes. Ten bytes stored as
// "a.txt" add the line "a.txt|10".
void RawPackage::Add(const std::string& name, const Bytes& stored,
                     std::optional<std::string> size_text) {
  list += name + "|" + size_text.value_or(std::to_string(stored.size())) + "\r\n";
  entries.push_back(stored);
}

// Unset lengths and offsets are worked out on each call, so changes made to list or stub after Add
// are counted.
Bytes RawPackage::Tail() const {
  Bytes out;
  AppendInt32(out, list_length.value_or(static_cast<std::int32_t>(list.size())));
  Append(out, list);
  for (const Bytes& entry : entries) Append(out, entry);
  Append(out, gap);
  // Works on a copy, so the package stays unchanged and File can be called again.
  PackageTrailer t = trailer;
  t.DataOffset = data_offset.value_or(static_cast<std::int32_t>(stub.size()));
  auto record = EncodeTrailer(t);
  // Magic is written over the encoded record, length byte first, so a test can put in a wrong one.
  // It must fit in the record's remaining bytes.
  record[kMagicOffset] = static_cast<std::uint8_t>(magic.size());
  std::copy(magic.begin(), magic.end(), record.begin() + kMagicOffset + 1);
  Append(out, record);
  return out;
}

Bytes RawPackage::File() const {
  Bytes file = stub;
  Append(file, Tail());
  return file;
}

namespace {

SampleEntry MakeSampleEntry(std::string name, std::size_t size, std::uint32_t seed) {
  SampleEntry entry{std::move(name), PatternBytes(size, seed), {}, {}};
  entry.stream = ZlibCompress(entry.content);
  // The list states the stored size, so this counts the compressed stream and not the content.
  entry.size = std::to_string(entry.stream.size());
  return entry;
}

}  // namespace

const SampleEntry& SampleEntryA() {
  // Built on the first call and kept until the program ends, so references to it stay valid.
  static const SampleEntry entry = MakeSampleEntry("a.txt", 20000, 1);
  return entry;
}

const SampleEntry& SampleEntryB() {
  static const SampleEntry entry = MakeSampleEntry("sub\\b.bin", 500, 2);
  return entry;
}

RawPackage SamplePackage() {
  RawPackage p;
  p.stub = Bytes(100, 'S');
  // The final 0 is a DataOffset that Tail replaces with the stub's size, 100.
  p.trailer = {"My Addon", "1.2", "add", "free", 0};
  for (const SampleEntry* entry : {&SampleEntryA(), &SampleEntryB()}) p.Add(entry->name, entry->stream);
  return p;
}

RawPackage SamplePackageWith(const std::function<void(RawPackage&)>& change) {
  RawPackage p = SamplePackage();
  change(p);
  return p;
}

// Nothing matches the list against the entries, so the two may disagree, while ListLength still
// follows the new list.
RawPackage SamplePackageListing(const std::string& list, std::vector<Bytes> entries) {
  RawPackage p = SamplePackage();
  p.list = list;
  p.entries = std::move(entries);
  return p;
}

}  // namespace addon::test
