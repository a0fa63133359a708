// Streaming inflate of one entry with zlib, in the manner of zlib's zpipe example: feed
// input, drain output while the output buffer fills, and only a Z_STREAM_END counts as
// a complete stream.
#include "package/entry_inflater.h"

#include <zlib.h>

#include <climits>

namespace addon {

struct EntryInflater::Stream {
  z_stream z{};
  int last_rc = Z_OK;
};

EntryInflater::EntryInflater(std::size_t chunks_per_block)
    : stream_(std::make_unique<Stream>()),
      block_(kOutputChunk * (chunks_per_block > 0 ? chunks_per_block : 1)),
      out_(std::make_unique<std::uint8_t[]>(block_)) {
  const int rc = inflateInit(&stream_->z);
  if (rc == Z_MEM_ERROR) throw InflateOutOfMemory();
  if (rc != Z_OK) throw InflateError("zlib cannot start inflating");
}

EntryInflater::~EntryInflater() { inflateEnd(&stream_->z); }

void EntryInflater::Reset() {
  inflateReset(&stream_->z);
  stream_->last_rc = Z_OK;
  filled_ = 0;
  ended_ = false;
}

std::uint64_t EntryInflater::BytesRead() const { return stream_->z.total_in; }

const char* EntryInflater::ZlibMessage() const {
  // zlib leaves msg unset when it stops for a preset dictionary.
  if (stream_->last_rc == Z_NEED_DICT) return "needs a preset dictionary";
  return stream_->z.msg != nullptr ? stream_->z.msg : "";
}

void EntryInflater::Feed(std::span<const std::uint8_t> in, const Sink& sink) {
  z_stream& z = stream_->z;
  // zlib counts input in 32-bit units; large spans are fed in slices.
  constexpr std::size_t kMaxSlice = UINT_MAX;
  while (!in.empty()) {
    if (ended_) throw InflateError("bytes after the end of the compressed stream");
    const std::size_t slice = in.size() < kMaxSlice ? in.size() : kMaxSlice;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(slice);
    // Drain while the output fills: inflate may hold more output than one chunk.
    for (;;) {
      z.next_out = out_.get() + filled_;
      z.avail_out = static_cast<uInt>(block_ - filled_);
      const int rc = inflate(&z, Z_NO_FLUSH);
      stream_->last_rc = rc;
      if (rc == Z_MEM_ERROR) throw InflateOutOfMemory();
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR) throw InflateError("Error");
      filled_ = block_ - z.avail_out;
      if (filled_ == block_) {
        sink(std::span<const std::uint8_t>(out_.get(), block_));
        filled_ = 0;
      }
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      // Input used up and room left: inflate has nothing more to give for now.
      if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    const std::size_t used = slice - z.avail_in;
    in = in.subspan(used);
  }
}

void EntryInflater::Finish(const Sink& sink) {
  if (filled_ > 0) {
    sink(std::span<const std::uint8_t>(out_.get(), filled_));
    filled_ = 0;
  }
  if (!ended_) throw InflateError("entry ends before its compressed stream ends");
}

}  // namespace addon
