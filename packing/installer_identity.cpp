// The version resource and icon group built from an identity, the new resource section
// appended to the stub's image, and the same taken back out.
#include "packing/installer_identity.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "package/byte_io.h"
#include "package/pe_image.h"
#include "text/text.h"
#include "packing/resource_tree.h"

namespace addon {
namespace {

// Offsets in the optional header, PE32 and PE32+ alike.
constexpr std::size_t kSectionAlignmentAt = 32, kFileAlignmentAt = 36, kSizeOfImageAt = 56,
                      kSizeOfHeadersAt = 60;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kResourceDirectory = 2;
// Initialised data, readable: what a resource section is.
constexpr std::uint32_t kSectionCharacteristics = 0x40000040;
constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', '2', 0, 0};
// The record at the start of the new section: its mark, then what the stub's header held.
constexpr char kRecordMark[8] = {'A', 'd', 'd', 'o', 'n', 'I', 'd', '1'};
// Saved so that WithoutIdentity can put back the header values that WriteIdentity overwrites and
// cut the file to its old length. The fields lie in the file in this order, four bytes each.
struct Record {
  std::uint32_t resource_rva, resource_size, size_of_image, checksum, file_size, flags;
};
// 8 bytes of mark and 6 fields of 4. The resource tree starts right behind, so its address is the
// section's plus 32.
constexpr std::size_t kRecordSize = 32;
constexpr std::uint32_t kAuthorIcon = 1;  // Record::flags: the icon is the author's
constexpr std::uint16_t kUsEnglish = 0x0409;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;

using Bytes = std::vector<std::uint8_t>;

// The bounds check of the parsers below: a read that does not fit in `bytes` throws instead of
// giving a value, so they can follow lengths taken from the file.
std::uint32_t Get(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  const std::optional<std::uint32_t> value = ReadLittleEndian(MemorySource(bytes), at, width);
  if (!value) throw std::runtime_error("cut short");
  return *value;
}

// Rounds up in 64 bits, so a result past 32 bits meets the test below instead of being cut off:
// 1000 to 512 gives 1024, and 1024 stays 1024. A `to` of 0 leaves the value as it is.
std::uint32_t AlignUp(std::uint64_t value, std::uint32_t to) {
  const std::uint64_t aligned = to == 0 ? value : (value + to - 1) / to * to;
  if (aligned > 0xFFFFFFFFu) throw std::runtime_error("the image would pass 4 GiB");
  return static_cast<std::uint32_t>(aligned);
}

// --- The version resource: VS_VERSIONINFO's nested blocks. ---

struct Block {
  std::u16string key;
  Bytes value;
  std::uint16_t value_length = 0;  // in characters for text, in bytes for binary
  bool text = false;
  std::vector<Block> children;
};

// Counts from the start of `out`, so a block tree must begin at offset 0 of its buffer for the
// alignment to hold.
void Pad4(Bytes& out) { out.resize((out.size() + 3) / 4 * 4, 0); }

// Each block 4-byte aligned; its wLength counts no padding after its last child.
void Write(const Block& block, Bytes& out) {
  Pad4(out);
  // Taken after the padding, so the gap between two siblings belongs to neither's length; it does
  // count in the parent's.
  const std::size_t start = out.size();
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, block.value_length, 2);
  AppendLittleEndian(out, block.text ? 1 : 0, 2);
  for (const char16_t c : block.key) AppendLittleEndian(out, c, 2);
  AppendLittleEndian(out, 0, 2);
  Pad4(out);
  out.insert(out.end(), block.value.begin(), block.value.end());
  for (const Block& child : block.children) Write(child, out);
  StoreLittleEndian(out, start, static_cast<std::uint32_t>(out.size() - start), 2);
}

Block StringBlock(const std::u16string& key, const std::u16string& value) {
  Block block{key, {}, static_cast<std::uint16_t>(value.size() + 1), true, {}};
  for (const char16_t c : value) AppendLittleEndian(block.value, c, 2);
  AppendLittleEndian(block.value, 0, 2);
  return block;
}

Bytes FixedFileInfo(const std::array<std::uint16_t, 4>& v) {
  Bytes fixed;
  const std::uint32_t most = std::uint32_t{v[0]} << 16 | v[1], least = std::uint32_t{v[2]} << 16 | v[3];
  // Thirteen fields of 4 bytes: the 52 that VersionResource gives as the root's value length.
  for (const std::uint32_t field :
       {kFixedInfoSignature, 0x00010000u, most, least, most, least, 0x3Fu /*flags mask*/, 0u /*flags*/,
        0x00040004u /*NT, Win32*/, 1u /*an application*/, 0u, 0u, 0u /*no date*/}) {
    AppendLittleEndian(fixed, field, 4);
  }
  return fixed;
}

std::u16string VersionText(const std::array<std::uint16_t, 4>& v) {
  std::string text;
  for (const std::uint16_t part : v) text += (text.empty() ? "" : ".") + std::to_string(part);
  return std::u16string(text.begin(), text.end());
}

Bytes VersionResource(const InstallerIdentity& id) {
  // The key is the language and code page in hexadecimal, 0409 and 04B0 (1200), and must agree
  // with the Translation value below, by which readers find the table.
  Block strings{u"040904B0", {}, 0, true, {}};
  const std::pair<const char16_t*, const std::u16string*> values[] = {
      {u"CompanyName", &id.company},      {u"FileDescription", &id.description},
      {u"LegalCopyright", &id.copyright}, {u"OriginalFilename", &id.original_filename},
      {u"ProductName", &id.product_name}, {u"ProductVersion", &id.product_version},
  };
  for (const auto& [key, value] : values) {
    if (!value->empty()) strings.children.push_back(StringBlock(key, *value));
  }
  strings.children.push_back(StringBlock(u"FileVersion", VersionText(id.file_version)));
  // Ordered by UTF-16 code unit, which puts FileVersion, added last, ahead of LegalCopyright.
  std::sort(strings.children.begin(), strings.children.end(),
            [](const Block& a, const Block& b) { return a.key < b.key; });
  Block translation{u"Translation", {}, 4, false, {}};
  AppendLittleEndian(translation.value, kUsEnglish, 2);
  AppendLittleEndian(translation.value, 1200, 2);  // UTF-16
  const Block root{
      u"VS_VERSION_INFO",
      FixedFileInfo(id.file_version),
      52,
      false,
      {Block{u"StringFileInfo", {}, 0, true, {strings}}, Block{u"VarFileInfo", {}, 0, true, {translation}}}};
  Bytes out;
  Write(root, out);
  return out;
}

// A block read back: where its value and its children lie.
struct ReadBlock {
  std::u16string key;
  std::span<const std::uint8_t> value;
  std::span<const std::uint8_t> children;
};

ReadBlock ParseBlock(std::span<const std::uint8_t> bytes) {
  const std::size_t length = Get(bytes, 0, 2), value_length = Get(bytes, 2, 2), text = Get(bytes, 4, 2);
  if (length < 6 || length > bytes.size()) throw std::runtime_error("a block's length is wrong");
  // From here Get stops at the block's own end, so a key without its closing zero throws instead
  // of running into the next block.
  bytes = bytes.first(length);
  ReadBlock block;
  std::size_t at = 6;
  for (std::uint32_t c; (c = Get(bytes, at, 2)) != 0; at += 2) block.key += static_cast<char16_t>(c);
  // Past the closing zero, then up to a multiple of 4: the zero of the FileVersion key is at 28,
  // so the value starts at 32.
  at = (at + 2 + 3) / 4 * 4;
  const std::size_t value_bytes = text ? value_length * 2 : value_length;
  if (at > length || value_bytes > length - at) throw std::runtime_error("a value passes its block");
  block.value = bytes.subspan(at, value_bytes);
  // Padding after the value may lie outside the block's length, so the start of the children is
  // held to it; a block without children gets an empty span.
  at = std::min<std::size_t>((at + value_bytes + 3) / 4 * 4, length);
  block.children = bytes.subspan(at);
  return block;
}

template <class Use>
void ForEachChild(std::span<const std::uint8_t> children, Use use) {
  while (children.size() >= 6) {
    const ReadBlock child = ParseBlock(children);
    use(child);
    // ParseBlock has refused lengths under 6, so each step moves at least 8 bytes, or to the end,
    // and the loop finishes. The last child may lack its padding, hence the limit.
    const std::size_t next = std::min<std::size_t>((Get(children, 0, 2) + 3) / 4 * 4, children.size());
    children = children.subspan(next);
  }
}

std::map<std::u16string, std::u16string> VersionStrings(std::span<const std::uint8_t> resource) {
  std::map<std::u16string, std::u16string> strings;
  // Walks root, StringFileInfo, string table, string. Tables of different languages go into one
  // map, and emplace keeps the first value seen for a key.
  ForEachChild(ParseBlock(resource).children, [&](const ReadBlock& info) {
    if (info.key != u"StringFileInfo") return;
    ForEachChild(info.children, [&](const ReadBlock& table) {
      ForEachChild(table.children, [&](const ReadBlock& string) {
        std::u16string value;
        for (std::size_t at = 0; at + 1 < string.value.size(); at += 2) {
          const auto c = static_cast<char16_t>(Get(string.value, at, 2));
          if (c == 0) break;
          value += c;
        }
        strings.emplace(string.key, value);
      });
    });
  });
  return strings;
}

// --- The icon. ---

bool IsBitmapOrPng(std::span<const std::uint8_t> image) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (image.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), image.begin())) return true;
  // An icon file stores bitmaps without a file header, so a bitmap starts with the size of its
  // info header, 40.
  return image.size() >= 40 && Get(image, 0, 4) == 40;  // BITMAPINFOHEADER
}

// RT_ICON resources numbered from 1, and the RT_GROUP_ICON that lists them.
void AddIcon(const std::vector<IconImage>& images, const ResourceName& group, std::uint16_t language,
             std::vector<Resource>& resources) {
  // A 6-byte head (0, type 1 for icons, count) and 14 bytes per image. The icon file's 16-byte
  // entries end in a 4-byte offset; here the 2-byte id of the RT_ICON resource takes its place.
  Bytes directory;
  AppendLittleEndian(directory, 0, 2);
  AppendLittleEndian(directory, 1, 2);
  AppendLittleEndian(directory, static_cast<std::uint32_t>(images.size()), 2);
  // Starting at 1 needs the old RT_ICON resources gone, which Rewritten sees to before it calls
  // this.
  std::uint32_t id = 1;
  for (const IconImage& image : images) {
    directory.insert(directory.end(), {image.width, image.height, image.colors, 0});
    AppendLittleEndian(directory, image.planes, 2);
    AppendLittleEndian(directory, image.bit_count, 2);
    AppendLittleEndian(directory, static_cast<std::uint32_t>(image.data.size()), 4);
    AppendLittleEndian(directory, id, 2);
    resources.push_back({{{}, kIconType}, {{}, id}, language, 0, image.data, std::nullopt});
    ++id;
  }
  resources.push_back({{{}, kGroupIconType}, group, language, 0, std::move(directory), std::nullopt});
}

// Reads back the directory AddIcon wrote: count at 4, entries of 14 bytes from 6. Only width and
// height are filled in, as IconSizes uses no more.
std::string GroupIconSizes(std::span<const std::uint8_t> group) {
  std::vector<IconImage> images(Get(group, 4, 2));
  for (std::size_t i = 0; i < images.size(); ++i) {
    images[i].width = static_cast<std::uint8_t>(Get(group, 6 + 14 * i, 1));
    images[i].height = static_cast<std::uint8_t>(Get(group, 7 + 14 * i, 1));
  }
  return IconSizes(images);
}

// --- The image's header. ---

struct Layout {
  PeHeaders headers;
  std::vector<PeSection> sections;
  std::uint64_t resource_entry;  // file offset of data directory entry 2
};

Layout ReadLayout(std::span<const std::uint8_t> image) {
  const MemorySource source(image);
  const auto headers = ReadPeHeaders(source);
  const auto sections = headers ? ReadPeSections(source, *headers) : std::nullopt;
  const auto entry = headers ? headers->DirectoryAt(kResourceDirectory) : std::nullopt;
  if (!sections || !entry) throw std::runtime_error("its PE headers are cut short");
  return {*headers, *sections, *entry};
}

std::size_t OptionalField(const Layout& layout, std::size_t field) {
  return static_cast<std::size_t>(layout.headers.optional_at + field);
}

// The last section's header, when it is the section WriteIdentity added.
std::optional<std::size_t> IdentitySectionHeader(std::span<const std::uint8_t> image, const Layout& layout) {
  // Section name and record mark must both match, as a name alone could come from another tool.
  // Only the last section is looked at, so an image with a section added behind the identity
  // counts as carrying none.
  if (layout.sections.empty()) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(layout.headers.section_table_at() +
                                                  (layout.sections.size() - 1) * kSectionHeaderSize);
  if (at + 8 > image.size() || std::memcmp(image.data() + at, kSectionName, 8) != 0) return std::nullopt;
  const PeSection& last = layout.sections.back();
  if (last.raw_offset > image.size() || kRecordSize > image.size() - last.raw_offset) return std::nullopt;
  if (std::memcmp(image.data() + last.raw_offset, kRecordMark, 8) != 0) return std::nullopt;
  return at;
}

Record ReadRecord(std::span<const std::uint8_t> image, const PeSection& section) {
  const std::size_t at = section.raw_offset + 8;
  return {Get(image, at, 4),      Get(image, at + 4, 4),  Get(image, at + 8, 4),
          Get(image, at + 12, 4), Get(image, at + 16, 4), Get(image, at + 20, 4)};
}

// The resources as the identity has them: the stub's, with the version resource (and with
// an icon, every icon) in place of the stub's, under the names and language they had.
std::vector<Resource> Rewritten(std::vector<Resource> resources, const InstallerIdentity& identity) {
  // Used when the stub has no such resource: id 1, US English.
  ResourceName version_name{{}, 1}, group_name{{}, 1};
  std::uint16_t version_language = kUsEnglish, icon_language = kUsEnglish;
  for (const Resource& r : resources) {
    // With several version resources the last one's name and language are kept; for icon groups it
    // is the first one's.
    if (r.type == ResourceName{{}, kVersionType}) version_name = r.name, version_language = r.language;
  }
  const auto group = std::find_if(resources.begin(), resources.end(), [](const Resource& r) {
    return r.type == ResourceName{{}, kGroupIconType};
  });
  if (group != resources.end()) group_name = group->name, icon_language = group->language;
  const bool icon = !identity.icon.empty();
  // Runs after the names above are copied, since erasing invalidates `group`. Resources of named
  // types stay, and without an author's icon the stub's icons stay too.
  std::erase_if(resources, [&](const Resource& r) {
    return !r.type.named() &&
           (r.type.id == kVersionType || (icon && (r.type.id == kIconType || r.type.id == kGroupIconType)));
  });
  resources.push_back(
      {{{}, kVersionType}, version_name, version_language, 0, VersionResource(identity), std::nullopt});
  if (icon) AddIcon(ParseIconFile(identity.icon), group_name, icon_language, resources);
  return resources;
}

void CheckRoomForSection(std::span<const std::uint8_t> stub, const Layout& layout) {
  // The new header goes right behind the last one. With the table at 392 and 5 sections, the slot
  // starts at 392 + 200 = 592 and must end, at 632, before the first section's data and within
  // SizeOfHeaders.
  const std::uint64_t slot = layout.headers.section_table_at() + layout.sections.size() * kSectionHeaderSize;
  std::uint64_t first_data = Get(stub, OptionalField(layout, kSizeOfHeadersAt), 4);
  for (const PeSection& s : layout.sections) {
    if (s.raw_size > 0) first_data = std::min<std::uint64_t>(first_data, s.raw_offset);
  }
  // The slot must also be all zeros: other data can lie behind the table, and WithoutIdentity
  // restores the slot by filling it with zeros. The size test comes before the iterators are
  // formed.
  const bool room = slot + kSectionHeaderSize <= first_data && slot + kSectionHeaderSize <= stub.size() &&
                    std::all_of(stub.begin() + static_cast<std::ptrdiff_t>(slot),
                                stub.begin() + static_cast<std::ptrdiff_t>(slot + kSectionHeaderSize),
                                [](std::uint8_t b) { return b == 0; });
  if (!room) throw std::runtime_error("its headers have no room for one more section");
}

// FileAlignment a power of two from 512 to 64 KiB and SectionAlignment no smaller, as the
// PE format has them: the new section is placed by them.
void CheckAlignments(std::span<const std::uint8_t> stub, const Layout& layout) {
  const std::uint32_t section = Get(stub, OptionalField(layout, kSectionAlignmentAt), 4);
  const std::uint32_t file = Get(stub, OptionalField(layout, kFileAlignmentAt), 4);
  const auto power_of_two = [](std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
  if (!power_of_two(file) || file < 512 || file > 0x10000 || !power_of_two(section) || section < file) {
    throw std::runtime_error("its section and file alignments are not a PE program's");
  }
}

// Past every section as any reader may take it (its virtual size or, when larger or zero,
// its size in the file) and past SizeOfImage: where the new section's addresses are its own.
std::uint64_t ImageEnd(const Layout& layout, std::uint32_t size_of_image) {
  std::uint64_t end = size_of_image;
  for (const PeSection& s : layout.sections) {
    end = std::max<std::uint64_t>(end, std::uint64_t{s.address} + std::max(s.virtual_size, s.raw_size));
  }
  return end;
}

void SetCheckSum(Bytes& image, const Layout& layout) {
  const auto sum = ReadPeCheckSum(MemorySource(image));
  StoreLittleEndian(image, static_cast<std::size_t>(layout.headers.checksum_at()), sum->computed, 4);
}

}  // namespace

std::array<std::uint16_t, 4> FileVersionNumbers(std::string_view version) {
  std::array<std::uint16_t, 4> numbers{};
  if (!version.empty() && (version[0] == 'v' || version[0] == 'V')) version.remove_prefix(1);
  for (std::size_t part = 0; part < numbers.size(); ++part) {
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // The bound on `value` ends the loop at the first digit that takes it past 65535, long before
    // 32 bits overflow.
    while (digits < version.size() && version[digits] >= '0' && version[digits] <= '9' && value <= 0xFFFF) {
      value = value * 10 + static_cast<std::uint32_t>(version[digits++] - '0');
    }
    if (digits == 0 || value > 0xFFFF) break;
    numbers[part] = static_cast<std::uint16_t>(value);
    version.remove_prefix(digits);
    if (version.empty() || version[0] != '.') break;
    version.remove_prefix(1);
  }
  return numbers;
}

std::vector<IconImage> ParseIconFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 6) throw std::runtime_error("is too short for an icon file");
  if (Get(bytes, 0, 2) != 0 || Get(bytes, 2, 2) != 1) throw std::runtime_error("is not an icon file (.ico)");
  const std::size_t count = Get(bytes, 4, 2);
  if (count == 0) throw std::runtime_error("holds no image");
  // A 6-byte head, then 16 bytes per image; checked here, so the direct indexing below stays in
  // bounds.
  if (bytes.size() < 6 + 16 * count) throw std::runtime_error("is cut short in its list of images");
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    IconImage image;
    image.width = bytes[at];
    image.height = bytes[at + 1];
    image.colors = bytes[at + 2];
    image.planes = static_cast<std::uint16_t>(Get(bytes, at + 4, 2));
    image.bit_count = static_cast<std::uint16_t>(Get(bytes, at + 6, 2));
    const std::size_t size = Get(bytes, at + 8, 4), offset = Get(bytes, at + 12, 4);
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      throw std::runtime_error("is cut short: its " + which + " lies past the end of the file");
    }
    const auto data = bytes.subspan(offset, size);
    if (!IsBitmapOrPng(data))
      throw std::runtime_error("has an " + which + " that is neither a bitmap nor a PNG");
    image.data.assign(data.begin(), data.end());
    images.push_back(std::move(image));
  }
  return images;
}

std::string IconSizes(const std::vector<IconImage>& images) {
  std::string sizes;
  for (const IconImage& image : images) {
    // Width and height are single bytes, in which 0 stands for 256.
    const int width = image.width == 0 ? 256 : image.width, height = image.height == 0 ? 256 : image.height;
    sizes += (sizes.empty() ? "" : ", ") + std::to_string(width) + "x" + std::to_string(height);
  }
  return sizes;
}

std::vector<std::uint8_t> WriteIdentity(std::span<const std::uint8_t> stub,
                                        const InstallerIdentity& identity) {
  Layout layout;
  std::vector<Resource> resources;
  // Nothing is built until the stub has passed these checks. Only their errors get the prefix that
  // names the stub; one from the icon, parsed in Rewritten, goes out as it is.
  try {
    layout = ReadLayout(stub);
    if (IdentitySectionHeader(stub, layout))
      throw std::runtime_error("it already carries an add-on's identity");
    CheckRoomForSection(stub, layout);
    CheckAlignments(stub, layout);
    resources = ReadResources(stub);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("cannot write the add-on's version resource into the stub: ") +
                             e.what());
  }
  resources = Rewritten(std::move(resources), identity);
  const std::uint32_t section_alignment = Get(stub, OptionalField(layout, kSectionAlignmentAt), 4);
  const std::uint32_t file_alignment = Get(stub, OptionalField(layout, kFileAlignmentAt), 4);
  const std::uint32_t size_of_image = Get(stub, OptionalField(layout, kSizeOfImageAt), 4);
  // Two separate placements: the address lies past everything in memory, the file offset past the
  // stub's last byte. A stub of 100000 bytes with FileAlignment 512 gets raw_at 100352.
  const std::uint32_t rva = AlignUp(ImageEnd(layout, size_of_image), section_alignment);
  const std::uint32_t raw_at = AlignUp(stub.size(), file_alignment);

  Bytes section(kRecordSize, 0);
  std::memcpy(section.data(), kRecordMark, 8);
  const Record kept{Get(stub, layout.resource_entry, 4),
                    Get(stub, layout.resource_entry + 4, 4),
                    size_of_image,
                    Get(stub, layout.headers.checksum_at(), 4),
                    static_cast<std::uint32_t>(stub.size()),
                    identity.icon.empty() ? 0 : kAuthorIcon};
  std::size_t at = 8;
  for (const std::uint32_t field : {kept.resource_rva, kept.resource_size, kept.size_of_image, kept.checksum,
                                    kept.file_size, kept.flags}) {
    StoreLittleEndian(section, at, field, 4);
    at += 4;
  }
  // A resource tree locates its data by image address, so it has to be built for the place where
  // it will be loaded, behind the record.
  const Bytes tree = BuildResourceTree(resources, rva + kRecordSize);
  section.insert(section.end(), tree.begin(), tree.end());

  // The stub's bytes keep their offsets and its old resources remain, merely no longer pointed to.
  // A section of 3000 bytes placed at 100352 ends at 103352 and is padded to 103424.
  Bytes image(stub.begin(), stub.end());
  image.resize(raw_at, 0);
  image.insert(image.end(), section.begin(), section.end());
  image.resize(AlignUp(image.size(), file_alignment), 0);

  const std::size_t header = static_cast<std::size_t>(layout.headers.section_table_at() +
                                                      layout.sections.size() * kSectionHeaderSize);
  std::memcpy(image.data() + header, kSectionName, 8);
  // The virtual size is the unpadded length, the raw size the padded one: 3000 and 3072 in that
  // example. Header fields not set here remain zero, as CheckRoomForSection found them.
  StoreLittleEndian(image, header + 8, static_cast<std::uint32_t>(section.size()), 4);
  StoreLittleEndian(image, header + 12, rva, 4);
  StoreLittleEndian(image, header + 16, static_cast<std::uint32_t>(image.size() - raw_at), 4);
  StoreLittleEndian(image, header + 20, raw_at, 4);
  StoreLittleEndian(image, header + 36, kSectionCharacteristics, 4);
  // The 20-byte COFF file header lies right before the optional header, with the number of
  // sections at offset 2.
  StoreLittleEndian(image, static_cast<std::size_t>(layout.headers.optional_at - 20 + 2),
      static_cast<std::uint32_t>(layout.sections.size() + 1), 2);
  StoreLittleEndian(image, layout.resource_entry, rva + kRecordSize, 4);
  StoreLittleEndian(image, layout.resource_entry + 4, static_cast<std::uint32_t>(tree.size()), 4);
  // Has to cover the new section, rounded up: 3000 bytes at 0x1A000 with alignment 0x1000 give
  // 0x1B000.
  StoreLittleEndian(image, OptionalField(layout, kSizeOfImageAt),
      AlignUp(std::uint64_t{rva} + section.size(), section_alignment), 4);
  // Last, because the checksum covers the whole file.
  SetCheckSum(image, layout);
  return image;
}

std::optional<std::vector<std::uint8_t>> WithoutIdentity(std::span<const std::uint8_t> image) {
  try {
    const Layout layout = ReadLayout(image);
    const auto header = IdentitySectionHeader(image, layout);
    if (!header) return std::nullopt;
    const Record kept = ReadRecord(image, layout.sections.back());
    // The record comes from the file, so its size is tested: the stub must end no later than the
    // new section begins and must contain the header slot. The fields patched below lie before the
    // section table and are thus inside too.
    if (kept.file_size > layout.sections.back().raw_offset || *header + kSectionHeaderSize > kept.file_size) {
      return std::nullopt;
    }
    // Cutting at the saved size also drops the padding between stub and section. With the slot
    // zeroed and the saved fields back, the result equals the stub WriteIdentity was given.
    Bytes stub(image.begin(), image.begin() + kept.file_size);
    std::fill_n(stub.begin() + static_cast<std::ptrdiff_t>(*header), kSectionHeaderSize, 0);
    StoreLittleEndian(stub, static_cast<std::size_t>(layout.headers.optional_at - 20 + 2),
        static_cast<std::uint32_t>(layout.sections.size() - 1), 2);
    StoreLittleEndian(stub, layout.resource_entry, kept.resource_rva, 4);
    StoreLittleEndian(stub, layout.resource_entry + 4, kept.resource_size, 4);
    StoreLittleEndian(stub, OptionalField(layout, kSizeOfImageAt), kept.size_of_image, 4);
    StoreLittleEndian(stub, static_cast<std::size_t>(layout.headers.checksum_at()), kept.checksum, 4);
    return stub;
  } catch (const std::exception&) {
    return std::nullopt;  // headers cut short: read as carrying none
  }
}

std::optional<AuthorIdentity> ReadIdentity(std::span<const std::uint8_t> image) {
  try {
    const Layout layout = ReadLayout(image);
    if (!IdentitySectionHeader(image, layout)) return std::nullopt;
    const Record kept = ReadRecord(image, layout.sections.back());
    AuthorIdentity identity;
    // The directory entry points to the new tree, so these are the rewritten resources, without
    // the stub's own version resource.
    for (const Resource& r : ReadResources(image)) {
      if (r.type == ResourceName{{}, kVersionType}) {
        const auto strings = VersionStrings(r.data);
        const auto text = [&](const char16_t* key) {
          const auto it = strings.find(key);
          return it == strings.end() ? std::string() : EncodeUtf8(it->second);
        };
        identity.product_name = text(u"ProductName");
        identity.product_version = text(u"ProductVersion");
        identity.company = text(u"CompanyName");
        identity.copyright = text(u"LegalCopyright");
      } else if (r.type == ResourceName{{}, kGroupIconType} && (kept.flags & kAuthorIcon) &&
                 identity.icon_sizes.empty()) {
        // Without the flag the icons are the stub's own and are not reported; of several groups,
        // the first that lists an image counts.
        identity.icon_sizes = GroupIconSizes(r.data);
      }
    }
    return identity;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace addon
