// PackageWriter: writes one package — the installer program (the stub), ListLength, the
// list text, one zlib stream per entry, zero padding and the trailer — keeping the file
// below 2 GiB and its length a multiple of 8. The entries' streams come from the
// compression pipeline (CompressEntries) a piece at a time and wait in an EntrySpool,
// because the list, which holds their sizes, comes first in the file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/entry_list.h"
#include "packing/entry_output.h"
#include "packing/entry_spool.h"
#include "package/trailer.h"

namespace addon {

// Offsets in a package are signed 32-bit, so the whole file stays below 2^31 bytes.
inline constexpr std::uint64_t kMaxPackageFileSize = 0x7FFFFFFF;

// A package file's length is a multiple of this, so a signing tool, which pads the signed
// part to it, appends its certificate table right after the trailer. The zero bytes that
// get it there lie between the last entry and the trailer, where readers skip them.
inline constexpr std::uint64_t kPackageFileAlignment = 8;

// The file being written would reach 2^31 bytes: with `entry_name`'s bytes so far (empty:
// the stub alone), the file would have `size` bytes. The message names both.
class PackageTooLarge : public std::runtime_error {
 public:
  PackageTooLarge(const std::string& entry_name, std::uint64_t size);
};

// The bytes an entry adds to the package file with `compressed_size` bytes of its stream:
// its list line and the stream.
std::uint64_t EntryBytesInFile(const std::string& entry_name, std::uint64_t compressed_size);

// After any exception the writer (and its spool) is spoiled: drop both.
class PackageWriter : public EntryOutput {
 public:
  // `stub` and `spool` must outlive the writer. trailer.DataOffset is ignored (it becomes the
  // stub's size). Throws std::invalid_argument for a trailer text over 255 bytes or an
  // unfit Folder (FolderProblem); PackageTooLarge for a stub that leaves no room.
  PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool);

  // The next entry: BeginEntry throws std::invalid_argument when the name is
  // unfit (EntryNameProblem), and PackageTooLarge when the name alone does not fit; its
  // compressed bytes then go to EntrySink(), which throws PackageTooLarge as soon as the
  // file would reach 2^31 bytes; EndEntry lists the entry with their count. Only one entry
  // is open at a time, and only one thread may use the writer at a time.
  void BeginEntry(const std::string& entry_name) override;
  ByteSink& EntrySink() override;
  void EndEntry() override;

  // Writes the whole package file to `out`. Throws std::invalid_argument when no entry was
  // added: a package holds at least one entry.
  void Finish(ByteSink& out);

  // Bytes the finished file will have with the entries added so far, padding included.
  std::uint64_t FileSize() const;

 private:
  // The file's bytes without the padding, with `pending` more.
  std::uint64_t UnpaddedSize(std::uint64_t pending = 0) const;
  // Throws PackageTooLarge when the file with `pending` more bytes, padded, passes
  // kMaxPackageFileSize.
  void CheckSize(std::uint64_t pending) const;

  // Counts and size-checks the open entry's bytes on their way to the spool.
  class OpenEntrySink : public ByteSink {
   public:
    explicit OpenEntrySink(PackageWriter& writer) : writer_(writer) {}
    void Write(std::span<const std::uint8_t> bytes) override;

   private:
    PackageWriter& writer_;
  };

  const ByteSource& stub_;
  PackageTrailer trailer_;
  EntrySpool& spool_;
  std::vector<ListEntry> entries_;
  std::uint64_t list_size_ = 0;     // bytes of the list text so far
  std::uint64_t spooled_size_ = 0;  // compressed bytes so far
  std::string open_name_;           // the entry between BeginEntry and EndEntry
  std::uint64_t open_size_ = 0;     // its compressed bytes so far
  OpenEntrySink entry_sink_{*this};
};

}  // namespace addon
