// Streaming deflate of one entry's content into ONE zlib stream (RFC 1950), the writer's
// side of EntryInflater. Memory stays bounded: content goes in and compressed bytes come
// out in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace addon {

// Throws std::invalid_argument unless `level` is a zlib compression level, 0 to 9.
void CheckCompressionLevel(int level);

class EntryDeflater {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;

  // `level` 0 (stored) to 9 (smallest); throws std::invalid_argument otherwise.
  // Default window and memory level, so equal input gives equal bytes.
  explicit EntryDeflater(int level);
  ~EntryDeflater();
  EntryDeflater(const EntryDeflater&) = delete;
  EntryDeflater& operator=(const EntryDeflater&) = delete;

  // Compresses the next content bytes; compressed bytes go to `sink` as they become ready.
  void Feed(std::span<const std::uint8_t> in, const Sink& sink);

  // Ends the stream (deflate data end and Adler-32) and hands on the remaining bytes.
  // The deflater cannot be fed afterwards.
  void Finish(const Sink& sink);

 private:
  void Run(int flush, const Sink& sink);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<std::uint8_t[]> out_;
};

}  // namespace addon
