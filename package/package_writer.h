// Writes packages: the installer program (the stub), ListLength, the list text, one zlib
// stream per file, and the trailer. Streaming: content is read and compressed in pieces;
// the compressed entries wait in an EntrySpool because the list, which holds their sizes,
// comes first in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "package/block_deflate.h"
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
  // stub's size). AddEntry cuts entries into blocks by `blocks`. Throws
  // std::invalid_argument for a level outside 0-9, a trailer text over 255 bytes or (with
  // kAll) an unfit Folder (FolderProblem); PackageTooLarge for a stub that leaves no room.
  PackageWriter(const ByteSource& stub, PackageTrailer trailer, EntrySpool& spool, int level,
                NameChecks checks = NameChecks::kAll, BlockLayout blocks = {});

  // Compresses `content` as the next entry. Throws std::invalid_argument when (with kAll)
  // the name is unfit (EntryNameProblem); PackageTooLarge as soon as the file would reach
  // 2^31 bytes.
  void AddEntry(const std::string& entry_name, const ByteSource& content);

  // AddEntry in three steps, for an entry compressed elsewhere (CompressEntry, possibly on
  // another thread): BeginEntry makes the checks AddEntry makes before compressing; the
  // entry's compressed bytes then go to EntrySink(), which throws PackageTooLarge as soon
  // as the file would reach 2^31 bytes; EndEntry lists the entry. Only one entry is open
  // at a time, and only one thread may use the writer at a time.
  void BeginEntry(const std::string& entry_name);
  ByteSink& EntrySink();
  void EndEntry();

  // Writes the whole package file to `out`. Throws std::invalid_argument when (with kAll)
  // no entry was added: a package holds at least one entry.
  void Finish(ByteSink& out);

  // Bytes the finished file will have with the entries added so far.
  std::uint64_t FileSize() const;

 private:
  // Throws PackageTooLarge when FileSize() + `pending` bytes pass kMaxPackageFileSize.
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
  int level_;
  NameChecks checks_;
  BlockLayout blocks_;
  std::vector<ListEntry> entries_;
  std::uint64_t list_size_ = 0;     // bytes of the list text so far
  std::uint64_t spooled_size_ = 0;  // compressed bytes so far
  std::string open_name_;           // the entry between BeginEntry and EndEntry
  std::uint64_t open_size_ = 0;     // its compressed bytes so far
  OpenEntrySink entry_sink_{*this};
};

// Deflates all of `content` at `level` into `out` as one zlib stream (an entry's bytes):
// in blocks (BlockDeflate, on the threads of `pool` when given) when `blocks` says the
// content is large enough, else as one plain deflate stream. `read` is told of each piece
// of content taken; either callback may throw to stop.
std::uint64_t CompressEntry(const ByteSource& content, int level, ByteSink& out,
                            const std::function<void(std::uint64_t bytes)>& read = {},
                            const BlockLayout& blocks = {}, DeflatePool* pool = nullptr);

// How far WritePackage has got; handed to WriterInput::progress.
struct WriteProgress {
  std::size_t files_done = 0, files_total = 0;
  std::uint64_t bytes_in = 0;   // content read so far, entries in flight included
  std::uint64_t bytes_out = 0;  // compressed bytes made so far
};

// What `WritePackage` needs to build a package from files on disk.
struct WriterInput {
  PackageTrailer trailer;  // DataOffset ignored
  std::string stub_path;
  std::vector<std::pair<std::string /*EntryName*/, std::string /*source file path*/>> files;
  int level = 9;
  // Threads that compress (at least 1): entries at the same time, each on a thread of its
  // own, and the blocks of large entries on any of them.
  unsigned threads = 1;
  // Which entries are deflated in blocks, and the block size.
  BlockLayout blocks;
  // Where an entry compressed ahead of its turn keeps its bytes past the first
  // kHeldInMemory; by default it keeps them in memory.
  std::function<std::unique_ptr<EntrySpool>()> make_overflow_spool;
  // Called on the calling thread after each entry and a few times a second in between.
  std::function<void(const WriteProgress&)> progress;
};

// Compressed bytes an entry compressed ahead of its turn holds in memory before it moves
// them to an overflow spool.
inline constexpr std::size_t kHeldInMemory = 1 << 20;

// Builds the package of `input` into `out`, spooling compressed entries in `spool`. Up to
// `threads` entries are compressed at once, and at most 2 * `threads` are in flight; the
// entry whose turn it is streams straight into `spool`, the ones after it wait in their
// own (bounded) buffers. The blocks of large entries (input.blocks) go to one DeflatePool
// of `threads` threads shared by all entries: the thread compressing a large entry
// deflates its share of blocks while it waits, `threads` - 1 more deflate the rest, so a
// single large entry keeps every core busy too (while small entries are compressed beside
// blocks, up to 2 * `threads` - 1 threads may run at once, briefly). The bytes are the
// same whatever the number of threads. Throws
// what PackageWriter throws and std::runtime_error when a file cannot be read: the error
// of the first entry (in list order) that failed.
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
