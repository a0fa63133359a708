// Writes packages: the installer program (the stub), ListLength, the list text, one zlib
// stream per file, and the trailer. Streaming: content is read and compressed in pieces;
// the compressed entries wait in an EntrySpool because the list, which holds their sizes,
// comes first in the file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "package/byte_io.h"
#include "package/entry_list.h"
#include "package/trailer.h"

namespace addon {

// Offsets in a package are signed 32-bit, so the whole file stays below 2^31 bytes.
inline constexpr std::uint64_t kMaxPackageFileSize = 0x7FFFFFFF;

// The file being written would reach 2^31 bytes.
class PackageTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds the compressed entries until they can be copied behind the list text.
class EntrySpool : public ByteSink {
 public:
  // Writes everything written so far to `out`, in order.
  virtual void CopyTo(ByteSink& out) = 0;
};

class MemorySpool : public EntrySpool {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void CopyTo(ByteSink& out) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Whether the writer holds names to the packer's rules. kNone exists for tests, which
// need packages the installer must refuse (a ".." level, no entries at all).
enum class NameChecks { kAll, kNone };

// After any exception the writer (and its spool) is spoiled: drop both.
class PackageWriter {
 public:
  // `stub` and `spool` must outlive the writer. trailer.DataOffset is ignored (it becomes the
  // stub's size). Throws std::invalid_argument for a level outside 0-9, a trailer text over
  // 255 bytes or (with kAll) an unfit Folder (FolderProblem); PackageTooLarge for a stub
  // that leaves no room.
  PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool, int level,
                NameChecks checks = NameChecks::kAll);

  // Compresses `content` as the next entry. Throws std::invalid_argument when (with kAll)
  // the name is unfit (EntryNameProblem); PackageTooLarge as soon as the file would reach
  // 2^31 bytes.
  void AddEntry(const std::string& entry_name, const ByteSource& content);

  // Writes the whole package file to `out`. Throws std::invalid_argument when (with kAll)
  // no entry was added: a package holds at least one entry.
  void Finish(ByteSink& out);

  // Bytes the finished file will have with the entries added so far.
  std::uint64_t FileSize() const;

 private:
  // Throws PackageTooLarge when FileSize() + `pending` bytes pass kMaxPackageFileSize.
  void CheckSize(std::uint64_t pending) const;

  const ByteSource& stub_;
  PackageTrailer trailer_;
  EntrySpool& spool_;
  int level_;
  NameChecks checks_;
  std::vector<ListEntry> entries_;
  std::uint64_t list_size_ = 0;     // bytes of the list text so far
  std::uint64_t spooled_size_ = 0;  // compressed bytes so far
};

// What `WritePackage` needs to build a package from files on disk.
struct WriterInput {
  PackageTrailer trailer;  // DataOffset ignored
  std::string stub_path;
  std::vector<std::pair<std::string /*EntryName*/, std::string /*source file path*/>> files;
  int level = 9;
};

// Builds the package of `input` into `out`, one file at a time, spooling compressed entries
// in `spool`. Throws what PackageWriter throws and std::runtime_error when a file cannot
// be read.
void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out);

// Builds a whole package in memory: DataOffset = stub size, the list text in the order of
// `files`, one zlib stream per file at `level`, the trailer last. Names and Folder are
// written as given, unchecked (NameChecks::kNone), so tests can also build packages the
// installer must refuse; an empty `files` gives a ListLength of 0. Throws
// std::invalid_argument for a trailer text over 255 bytes or a level outside 0-9.
std::vector<std::uint8_t> BuildPackage(
    std::span<const std::uint8_t> stub, const PackageTrailer& trailer,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files, int level = 9);

}  // namespace addon
