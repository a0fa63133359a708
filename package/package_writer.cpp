// Package writing: stub, ListLength, list text, entries, trailer, with the 2 GiB limit
// checked while the entries are compressed.
#include "package/package_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "package/entry_deflater.h"
#include "package/file_io.h"
#include "package/names.h"

namespace addon {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kListLengthSize = 4;
// The bytes of an entry's list line: name, "|", decimal size, CR LF.
std::uint64_t LineSize(const std::string& entry_name, std::uint64_t entry_size) {
  return entry_name.size() + 1 + std::to_string(entry_size).size() + 2;
}

std::string Quoted(std::string_view text) { return QuotedForMessage(text); }

// Hands every byte of `source` to `use`, a chunk at a time.
template <typename Use>
void ReadInChunks(const ByteSource& source, std::vector<std::uint8_t>& buffer, Use use) {
  const std::uint64_t size = source.Size();
  for (std::uint64_t offset = 0; offset < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    const std::span<std::uint8_t> chunk(buffer.data(), n);
    source.ReadAt(offset, chunk);
    use(std::span<const std::uint8_t>(chunk));
    offset += n;
  }
}

void WriteInt32(ByteSink& out, std::int32_t signed_value) {
  const auto value = static_cast<std::uint32_t>(signed_value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out.Write(bytes);
}

}  // namespace

void MemorySpool::Write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MemorySpool::CopyTo(ByteSink& out) { out.Write(bytes_); }

PackageWriter::PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool,
                             int level, NameChecks checks)
    : stub_(stub), trailer_(std::move(trailer)), spool_(spool), level_(level), checks_(checks) {
  if (level < 0 || level > 9) {
    throw std::invalid_argument("compression level " + std::to_string(level) +
                                " is not between 0 and 9");
  }
  EncodeTrailer(trailer_);  // throws for a text over 255 bytes, naming the field
  if (const auto problem = FolderProblem(trailer_.Folder); problem && checks_ == NameChecks::kAll) {
    throw std::invalid_argument("Folder " + Quoted(trailer_.Folder) + " " + *problem);
  }
  CheckSize(0);
}

std::uint64_t PackageWriter::FileSize() const {
  return stub_.Size() + kListLengthSize + list_size_ + spooled_size_ + kTrailerSize;
}

void PackageWriter::CheckSize(std::uint64_t pending) const {
  if (FileSize() + pending > kMaxPackageFileSize) {
    throw PackageTooLarge("the package would reach 2 GiB (offsets in it are signed 32-bit)");
  }
}

void PackageWriter::AddEntry(const std::string& entry_name, const ByteSource& content) {
  if (const auto problem = EntryNameProblem(entry_name); problem && checks_ == NameChecks::kAll) {
    throw std::invalid_argument("EntryName " + Quoted(entry_name) + " " + *problem);
  }
  CheckSize(LineSize(entry_name, 0));

  // The entry's line and bytes so far only grow, so a file already too large is refused
  // at once, before the rest of the content is read.
  std::uint64_t compressed = 0;
  EntryDeflater deflater(level_);
  const EntryDeflater::Sink to_spool = [&](std::span<const std::uint8_t> bytes) {
    compressed += bytes.size();
    CheckSize(LineSize(entry_name, compressed) + compressed);
    spool_.Write(bytes);
  };
  std::vector<std::uint8_t> buffer(kReadChunk);
  ReadInChunks(content, buffer,
               [&](std::span<const std::uint8_t> chunk) { deflater.Feed(chunk, to_spool); });
  deflater.Finish(to_spool);

  // CheckSize bounds the whole file below 2^31, so the size fits an int32.
  const ListEntry entry{entry_name, static_cast<std::int32_t>(compressed)};
  list_size_ += LineSize(entry_name, compressed);
  spooled_size_ += compressed;
  entries_.push_back(entry);
}

void PackageWriter::Finish(ByteSink& out) {
  if (entries_.empty() && checks_ == NameChecks::kAll)
    throw std::invalid_argument("a package holds at least one entry");
  trailer_.DataOffset = static_cast<std::int32_t>(stub_.Size());

  std::vector<std::uint8_t> buffer(kReadChunk);
  ReadInChunks(stub_, buffer, [&](std::span<const std::uint8_t> chunk) { out.Write(chunk); });
  const std::string list_text = BuildListText(entries_);
  WriteInt32(out, static_cast<std::int32_t>(list_text.size()));
  out.Write(std::span(reinterpret_cast<const std::uint8_t*>(list_text.data()), list_text.size()));
  spool_.CopyTo(out);
  out.Write(EncodeTrailer(trailer_));
}

void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out) {
  const FileSource stub(input.stub_path);
  PackageWriter writer(stub, input.trailer, spool, input.level);
  for (const auto& [entry_name, source_path] : input.files) {
    writer.AddEntry(entry_name, FileSource(source_path));
  }
  writer.Finish(out);
}

std::vector<std::uint8_t> BuildPackage(
    std::span<const std::uint8_t> stub, const PackageTrailer& trailer,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files, int level) {
  const MemorySource stub_source(stub);
  MemorySpool spool;
  PackageWriter writer(stub_source, trailer, spool, level, NameChecks::kNone);
  for (const auto& [entry_name, content] : files)
    writer.AddEntry(entry_name, MemorySource(content));
  std::vector<std::uint8_t> package;
  VectorSink out(package);
  writer.Finish(out);
  return package;
}

}  // namespace addon
