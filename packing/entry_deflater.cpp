// Streaming deflate of one entry into a single zlib stream.
#include "packing/entry_deflater.h"

#include <zlib.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace addon {
namespace {
constexpr std::size_t kDeflateChunk = 1 << 16;
}

void CheckCompressionLevel(int level) {
  if (level < 0 || level > 9) {
    throw std::invalid_argument("compression level " + std::to_string(level) +
                                " is not between 0 and 9");
  }
}

struct EntryDeflater::Stream {
  // Zeroed, so zalloc and zfree are null and zlib uses its own allocator.
  z_stream z{};
};

EntryDeflater::EntryDeflater(int level)
    : stream_(std::make_unique<Stream>()), out_(std::make_unique<std::uint8_t[]>(kDeflateChunk)) {
  // A throw from here on skips the destructor, so deflateEnd runs only for a stream that
  // deflateInit started.
  CheckCompressionLevel(level);
  if (deflateInit(&stream_->z, level) != Z_OK)
    throw std::runtime_error("zlib cannot start deflating");
}

EntryDeflater::~EntryDeflater() { deflateEnd(&stream_->z); }

void EntryDeflater::Feed(std::span<const std::uint8_t> in, const Sink& sink) {
  // avail_in is a uInt, so input longer than UINT_MAX goes to zlib in slices.
  constexpr std::size_t kMaxSlice = UINT_MAX;
  while (!in.empty()) {
    const std::size_t slice = in.size() < kMaxSlice ? in.size() : kMaxSlice;
    stream_->z.next_in = const_cast<Bytef*>(in.data());
    stream_->z.avail_in = static_cast<uInt>(slice);
    Run(Z_NO_FLUSH, sink);
    in = in.subspan(slice);
  }
}

void EntryDeflater::Finish(const Sink& sink) {
  stream_->z.next_in = nullptr;
  stream_->z.avail_in = 0;
  Run(Z_FINISH, sink);
}

// Deflates until all input is taken (Z_NO_FLUSH) or the stream has ended (Z_FINISH),
// handing on every full or final output buffer.
void EntryDeflater::Run(int flush, const Sink& sink) {
  z_stream& z = stream_->z;
  for (;;) {
    z.next_out = out_.get();
    z.avail_out = static_cast<uInt>(kDeflateChunk);
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib deflate failed");
    const std::size_t produced = kDeflateChunk - z.avail_out;
    if (produced > 0) sink(std::span<const std::uint8_t>(out_.get(), produced));
    // Z_FINISH needs calls until Z_STREAM_END. Otherwise used-up input is not enough, as a full
    // output buffer may hide pending bytes: 65536 bytes produced means one more call. That call
    // may find nothing to do and return Z_BUF_ERROR, which zlib does not count as fatal, so only
    // Z_STREAM_ERROR throws above.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return;
  }
}

}  // namespace addon
