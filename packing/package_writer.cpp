// PackageWriter: stub, ListLength, list text, entries, padding, trailer, with the 2 GiB
// limit checked while the entries are compressed.
#include "packing/package_writer.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/message_text.h"
#include "package/names.h"

namespace addon {
namespace {

// The bytes of an entry's list line: name, "|", decimal size, CR LF.
std::uint64_t LineSize(const std::string& entry_name, std::uint64_t entry_size) {
  return entry_name.size() + 1 + std::to_string(entry_size).size() + 2;
}

std::string Quoted(std::string_view text) { return QuotedForMessage(text); }

std::uint64_t Padded(std::uint64_t size) {
  return (size + kPackageFileAlignment - 1) / kPackageFileAlignment * kPackageFileAlignment;
}

void WriteInt32(ByteSink& out, std::int32_t value) {
  std::uint8_t bytes[4];
  StoreInt32Le(value, bytes);
  out.Write(bytes);
}

}  // namespace

std::uint64_t EntryBytesInFile(const std::string& entry_name, std::uint64_t compressed_size) {
  return LineSize(entry_name, compressed_size) + compressed_size;
}

PackageTooLarge::PackageTooLarge(const std::string& entry_name, std::uint64_t size)
    : std::runtime_error(
          "the package would reach 2 GiB (offsets in it are signed 32-bit): " +
          (entry_name.empty() ? "with the stub alone it would have " + std::to_string(size) + " bytes"
                              : "with entry " + Quoted(entry_name) + " it would have at least " +
                                    std::to_string(size) + " bytes") +
          ", the most is " + std::to_string(kMaxPackageFileSize)) {}

PackageWriter::PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool)
    : stub_(stub), trailer_(std::move(trailer)), spool_(spool) {
  EncodeTrailer(trailer_);  // throws for a text over 255 bytes, naming the field
  if (const auto problem = FolderProblem(trailer_.Folder); problem) {
    throw std::invalid_argument("Folder " + Quoted(trailer_.Folder) + " " + *problem);
  }
  CheckSize(0);
}

std::uint64_t PackageWriter::UnpaddedSize(std::uint64_t pending) const {
  return stub_.Size() + kListLengthSize + list_size_ + spooled_size_ + kTrailerSize + pending;
}

std::uint64_t PackageWriter::FileSize() const { return Padded(UnpaddedSize()); }

void PackageWriter::CheckSize(std::uint64_t pending) const {
  const std::uint64_t size = Padded(UnpaddedSize(pending));
  if (size > kMaxPackageFileSize) throw PackageTooLarge(open_name_, size);
}

void PackageWriter::BeginEntry(const std::string& entry_name) {
  if (const auto problem = EntryNameProblem(entry_name); problem) {
    throw std::invalid_argument("EntryName " + Quoted(entry_name) + " " + *problem);
  }
  // The entry's line and bytes so far only grow, so a file already too large is refused
  // at once, before the rest of the content is read.
  open_name_ = entry_name;
  CheckSize(EntryBytesInFile(entry_name, 0));
  open_size_ = 0;
}

ByteSink& PackageWriter::EntrySink() { return entry_sink_; }

void PackageWriter::OpenEntrySink::Write(std::span<const std::uint8_t> bytes) {
  writer_.open_size_ += bytes.size();
  writer_.CheckSize(EntryBytesInFile(writer_.open_name_, writer_.open_size_));
  writer_.spool_.Write(bytes);
}

void PackageWriter::EndEntry() {
  // CheckSize bounds the whole file below 2^31, so the size fits an int32.
  const ListEntry entry{open_name_, static_cast<std::int32_t>(open_size_)};
  list_size_ += LineSize(open_name_, open_size_);
  spooled_size_ += open_size_;
  entries_.push_back(entry);
}

void PackageWriter::Finish(ByteSink& out) {
  if (entries_.empty())
    throw std::invalid_argument("a package holds at least one entry");
  trailer_.DataOffset = static_cast<std::int32_t>(stub_.Size());

  ReadInChunks(stub_, [&](std::span<const std::uint8_t> chunk) { out.Write(chunk); });
  const std::string list_text = BuildListText(entries_);
  WriteInt32(out, static_cast<std::int32_t>(list_text.size()));
  out.Write(std::span(reinterpret_cast<const std::uint8_t*>(list_text.data()), list_text.size()));
  spool_.CopyTo(out);
  const std::vector<std::uint8_t> padding(FileSize() - UnpaddedSize(), 0);
  out.Write(padding);
  out.Write(EncodeTrailer(trailer_));
}

}  // namespace addon
