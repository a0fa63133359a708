// Reading the resource directory's three levels into a list, and writing a list back out
// as a directory of its own.
#include "packing/resource_tree.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "package/byte_io.h"
#include "package/pe_image.h"

namespace addon {
namespace {

// Turns the resource directory of a program image into a flat list and builds a new directory from
// such a list. ReadResources finds the directory through the PE headers and has TreeReader walk
// its three levels, copying out each resource's bytes. BuildResourceTree sorts a list into nested
// maps, which TreeWriter measures first and then fills in, so offsets to later parts are known
// before those parts are written. Offsets inside the tree count from its root, while a resource's
// data is addressed by RVA. A resource that still has its RVA is listed where it lies; one without
// gets its bytes placed in the new tree.
constexpr std::uint32_t kResourceDirectory = 2;
// In an entry's first field this bit marks an offset to a name instead of an id; in the second it
// marks a subdirectory instead of a data entry.
constexpr std::uint32_t kHighBit = 0x80000000;
// More than a program carries; directories that share their subdirectories could list far
// more, or walk far more entries without reaching a resource.
constexpr std::size_t kMaxResources = 65536;
constexpr std::size_t kMaxEntriesWalked = 1 << 20;
constexpr std::size_t kDirectoryHeader = 16, kDirectoryEntry = 8, kDataEntry = 16;

[[noreturn]] void Damaged(const std::string& what) {
  throw std::runtime_error("the resource directory is damaged: " + what);
}

class TreeReader {
 public:
  TreeReader(std::span<const std::uint8_t> image, std::vector<PeSection> sections, std::uint64_t root)
      : image_(image), source_(image), sections_(std::move(sections)), root_(root) {}

  std::vector<Resource> ReadAll() {
    std::vector<Resource> resources;
    Resource resource;
    Walk(0, root_, resource, resources);
    return resources;
  }

 private:
  // Every read of the tree's own fields goes through here, so an offset or count that leads past
  // the end of the image throws instead of reading on.
  std::uint32_t Word(std::uint64_t at, int width) const {
    const auto value = ReadLittleEndian(source_, at, width);
    if (!value) Damaged("it reaches past the end of the file");
    return *value;
  }

  // A name is stored as a 16-bit length in UTF-16 units, then the units, with no terminator. An
  // empty one is refused.
  ResourceName NameOf(std::uint32_t field) const {
    if ((field & kHighBit) == 0) return {{}, field};
    const std::uint64_t at = root_ + (field & ~kHighBit);
    const std::uint32_t length = Word(at, 2);
    std::u16string text;
    for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char16_t>(Word(at + 2 + 2 * i, 2));
    if (text.empty()) Damaged("a resource has an empty name");
    return {text, 0};
  }

  // `resource` is one scratch object for the whole walk: levels 0 and 1 set its type and name, and
  // each leaf below them takes a copy.
  void Walk(int level, std::uint64_t directory, Resource& resource, std::vector<Resource>& out) {
    const std::uint32_t count = Word(directory + 12, 2) + Word(directory + 14, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
      // walked_ counts over the whole tree, not per directory, so subdirectories reached by
      // several paths count each time.
      if (++walked_ > kMaxEntriesWalked)
        Damaged("it holds more than " + std::to_string(kMaxEntriesWalked) + " entries");
      const std::uint64_t entry = directory + kDirectoryHeader + std::uint64_t{i} * kDirectoryEntry;
      const std::uint32_t name = Word(entry, 4), data = Word(entry + 4, 4);
      const bool subdirectory = (data & kHighBit) != 0;
      // Levels 0 and 1 must lead to subdirectories and level 2 to data. This also ends the
      // recursion at three levels, even when a directory points back to itself.
      if (subdirectory != (level < 2)) Damaged("its levels are not type, name, language");
      if (level == 0) resource.type = NameOf(name);
      if (level == 1) resource.name = NameOf(name);
      if (level < 2) {
        Walk(level + 1, root_ + (data & ~kHighBit), resource, out);
        continue;
      }
      resource.language = static_cast<std::uint16_t>(name);
      if (out.size() == kMaxResources)
        Damaged("it lists more than " + std::to_string(kMaxResources) + " resources");
      out.push_back(Leaf(root_ + data, resource));
    }
  }

  // Takes `resource` by value, so the bytes and RVA filled in here don't carry over to the next
  // leaf.
  Resource Leaf(std::uint64_t entry, Resource resource) const {
    const std::uint32_t rva = Word(entry, 4), size = Word(entry + 4, 4);
    resource.code_page = Word(entry + 8, 4);
    resource.rva = rva;
    const auto at = PeFileOffset(sections_, rva);
    // The offset is compared before the subtraction, which would otherwise wrap around for one
    // past the end.
    if (!at || *at > image_.size() || size > image_.size() - *at) Damaged("a resource lies outside the file");
    resource.data.assign(image_.begin() + static_cast<std::ptrdiff_t>(*at),
                         image_.begin() + static_cast<std::ptrdiff_t>(*at + size));
    return resource;
  }

  std::span<const std::uint8_t> image_;
  MemorySource source_;
  std::vector<PeSection> sections_;
  std::uint64_t root_;
  std::size_t walked_ = 0;
};

// Rounds up to a multiple of `to`: 13 to 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
std::size_t AlignUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

using Languages = std::map<std::uint16_t, const Resource*>;
using Names = std::map<ResourceName, Languages>;
using Types = std::map<ResourceName, Names>;

std::size_t DirectorySize(std::size_t entries) { return kDirectoryHeader + entries * kDirectoryEntry; }

// The header counts named and numbered entries separately. Languages are plain numbers, so for
// their map `named` stays 0.
template <class Map>
void PutDirectoryHeader(std::vector<std::uint8_t>& out, std::size_t at, const Map& entries) {
  std::uint32_t named = 0;
  for (const auto& [name, _] : entries) {
    if constexpr (std::is_same_v<typename Map::key_type, ResourceName>) named += name.named() ? 1 : 0;
  }
  StoreLittleEndian(out, at + 12, named, 2);
  StoreLittleEndian(out, at + 14, static_cast<std::uint32_t>(entries.size()) - named, 2);
}

// Lays out the directories (depth first), then the data entries, the names and the data.
class TreeWriter {
 public:
  // Keeps a reference to `types`, which must outlive the writer. `rva` is the address the tree's
  // first byte will have once loaded.
  TreeWriter(const Types& types, std::uint32_t rva) : types_(types), rva_(rva) {}

  // To be called once, since it moves the buffer out. With one numbered type, one numbered name
  // and two languages, the directories take 24 + 24 + 32 = 80 bytes, the data entries lie at 80
  // and 96, and with no names to store the data starts at 112.
  std::vector<std::uint8_t> Write() {
    std::size_t directories = DirectorySize(types_.size()), leaves = 0;
    for (const auto& [type, names] : types_) {
      directories += DirectorySize(names.size());
      for (const auto& [name, languages] : names) {
        directories += DirectorySize(languages.size());
        leaves += languages.size();
        NoteString(type);
        NoteString(name);
      }
    }
    next_directory_ = 0;
    next_entry_ = directories;
    std::size_t strings_at = directories + leaves * kDataEntry;
    // Each distinct text is stored once, however many types and names use it. A text of 4 units
    // takes 2 + 8 = 10 bytes.
    for (auto& [text, at] : strings_) {
      at = strings_at;
      strings_at += 2 + 2 * text.size();
    }
    next_data_ = AlignUp(strings_at, 8);
    // Everything ahead of the data exists as zeros from here on, so the steps below may fill it in
    // any order, and fields they leave alone stay 0.
    out_.assign(next_data_, 0);
    WriteDirectory(types_, [&](const Names& names) {
      return WriteDirectory(names, [&](const Languages& languages) { return WriteLanguages(languages); });
    });
    for (const auto& [text, at] : strings_) {
      StoreLittleEndian(out_, at, static_cast<std::uint32_t>(text.size()), 2);
      for (std::size_t i = 0; i < text.size(); ++i) StoreLittleEndian(out_, at + 2 + 2 * i, text[i], 2);
    }
    return std::move(out_);
  }

 private:
  void NoteString(const ResourceName& name) {
    if (name.named()) strings_.emplace(name.text, 0);
  }

  std::uint32_t NameField(const ResourceName& name) const {
    return name.named() ? kHighBit | static_cast<std::uint32_t>(strings_.at(name.text)) : name.id;
  }

  // A directory of `entries`, each child's offset from `child`; returns its own offset.
  template <class Map, class Child>
  std::size_t WriteDirectory(const Map& entries, Child child) {
    // The directory claims its place before `child` claims any, which puts the root at offset 0
    // and matches the sizes summed in Write.
    const std::size_t at = Allocate(entries.size());
    PutDirectoryHeader(out_, at, entries);
    std::size_t slot = at + kDirectoryHeader;
    for (const auto& [name, below] : entries) {
      StoreLittleEndian(out_, slot, NameField(name), 4);
      StoreLittleEndian(out_, slot + 4, kHighBit | static_cast<std::uint32_t>(child(below)), 4);
      slot += kDirectoryEntry;
    }
    return at;
  }

  std::size_t WriteLanguages(const Languages& languages) {
    const std::size_t at = Allocate(languages.size());
    PutDirectoryHeader(out_, at, languages);
    std::size_t slot = at + kDirectoryHeader;
    for (const auto& [language, resource] : languages) {
      // Data entries are handed out in the order the leaves are visited, from the block Write
      // reserved behind the directories.
      const std::size_t entry = next_entry_;
      next_entry_ += kDataEntry;
      StoreLittleEndian(out_, slot, language, 4);
      StoreLittleEndian(out_, slot + 4, static_cast<std::uint32_t>(entry), 4);
      slot += kDirectoryEntry;
      StoreLittleEndian(out_, entry + 4, static_cast<std::uint32_t>(resource->data.size()), 4);
      StoreLittleEndian(out_, entry + 8, resource->code_page, 4);
      if (resource->rva) {
        StoreLittleEndian(out_, entry, *resource->rva, 4);  // its data stays where it lies in the image
        continue;
      }
      // The data entry holds an RVA, not an offset in the tree: with rva_ 0x5000 and data at 112,
      // it is 0x5070.
      StoreLittleEndian(out_, entry, rva_ + static_cast<std::uint32_t>(next_data_), 4);
      // Fills the alignment gap with zeros. The gap is added only ahead of further data, so the
      // tree ends with the last data byte, unpadded.
      out_.resize(next_data_);
      out_.insert(out_.end(), resource->data.begin(), resource->data.end());
      next_data_ = AlignUp(out_.size(), 8);
    }
    return at;
  }

  std::size_t Allocate(std::size_t entries) {
    const std::size_t at = next_directory_;
    next_directory_ += DirectorySize(entries);
    return at;
  }

  const Types& types_;
  std::uint32_t rva_;
  std::map<std::u16string, std::size_t> strings_;
  std::size_t next_directory_ = 0, next_entry_ = 0, next_data_ = 0;
  std::vector<std::uint8_t> out_;
};

}  // namespace

// Named entries sort ahead of numbered ones, the order the format requires within a directory. The
// maps iterate in this order, so the written entries follow it and agree with the two counts in
// the header.
bool ResourceName::operator<(const ResourceName& other) const {
  if (named() != other.named()) return named();
  return std::tie(text, id) < std::tie(other.text, other.id);
}

std::vector<Resource> ReadResources(std::span<const std::uint8_t> image) {
  const MemorySource source(image);
  const auto headers = ReadPeHeaders(source);
  if (!headers) throw std::runtime_error("not a Windows program (no PE header)");
  const auto sections = ReadPeSections(source, *headers);
  if (!sections) throw std::runtime_error("the section table is cut short");
  const auto entry = headers->DirectoryAt(kResourceDirectory);
  const auto rva = entry ? ReadLittleEndian(source, *entry, 4) : std::nullopt;
  // No directory entry, or an RVA of 0, means the program has no resources, which is not an error.
  if (!rva || *rva == 0) return {};
  const auto root = PeFileOffset(*sections, *rva);
  if (!root) Damaged("it lies outside the sections");
  return TreeReader(image, *sections, *root).ReadAll();
}

// The maps point into `resources`, which is not copied. Its order does not matter, since the maps
// sort it.
std::vector<std::uint8_t> BuildResourceTree(const std::vector<Resource>& resources, std::uint32_t rva) {
  Types types;
  for (const Resource& r : resources) {
    // emplace keeps the first resource under a key and reports the second, which would otherwise
    // be dropped silently.
    if (!types[r.type][r.name].emplace(r.language, &r).second) {
      throw std::invalid_argument("two resources of the same type, name and language");
    }
  }
  return TreeWriter(types, rva).Write();
}

}  // namespace addon
