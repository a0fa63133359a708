// Streaming inflate of ONE package entry, held to exactly the entry's bytes: the caller
// feeds the entry's compressed bytes in pieces and receives the inflated bytes in fixed
// chunks, so memory stays bounded whatever the entry's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

namespace addon {

// Fixed output chunk size: 0x4096 read as decimal digits. Not 16384.
inline constexpr std::size_t kOutputChunk = 16534;

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// zlib could not get the memory it inflates with: the machine's trouble, not the data's, so
// no InflateError (which callers report as a damaged entry) but a bad_alloc that says so.
class InflateOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "out of memory while inflating"; }
};

class EntryInflater {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;

  // zlib format (RFC 1950), default window. Throws InflateOutOfMemory when zlib cannot get
  // its state, InflateError when it cannot start for another reason.
  // With `chunks_per_block` above 1 the sink takes that many whole chunks at once (one span
  // of chunks_per_block * kOutputChunk bytes): the same bytes in fewer, larger pieces, for
  // a caller that writes each piece with a system call. Such a caller must not rely on the
  // pieces handed on before a failure: up to a block (not a chunk) is then held back.
  explicit EntryInflater(std::size_t chunks_per_block = 1);
  ~EntryInflater();
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;

  // Feeds the next compressed bytes of the entry. Inflated output goes to `sink` in chunks
  // of exactly kOutputChunk bytes (only the last chunk, given by Finish, may be shorter);
  // in blocks of chunks_per_block chunks when that was asked for.
  // Throws InflateError("Error") for any zlib data or stream error (bad header, window over
  // 32 KiB, damaged data, wrong Adler-32, preset dictionary request); the chunk being
  // filled is then not handed on. Throws InflateError("bytes after the end of the
  // compressed stream") when input continues after the zlib stream has ended, and
  // InflateOutOfMemory when zlib cannot get its window.
  void Feed(std::span<const std::uint8_t> in, const Sink& sink);

  // Call after the entry's last byte was fed. Hands on the last partial chunk (or block), then
  // throws InflateError("entry ends before its compressed stream ends") when the stream had not
  // ended (so a caller that tolerates a cut stream still has every decodable byte).
  void Finish(const Sink& sink);

  // True once the zlib stream's end (with a correct Adler-32) has been read.
  bool StreamEnded() const { return ended_; }

  // Compressed bytes zlib has taken so far; after a throw, about where the problem lies.
  std::uint64_t BytesRead() const;
  // zlib's own description of the last data error ("incorrect data check", ...), or "".
  const char* ZlibMessage() const;

  // Makes the inflater ready for the next entry, keeping its buffers.
  void Reset();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::size_t block_;                    // bytes handed on at once: a whole number of chunks
  std::unique_ptr<std::uint8_t[]> out_;  // block_ bytes, reused for every block
  std::size_t filled_ = 0;               // bytes of out_ not yet handed on
  bool ended_ = false;
};

}  // namespace addon
