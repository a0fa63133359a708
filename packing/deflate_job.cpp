// JobDeflater: a whole entry through a zlib stream, a block through a raw deflate stream,
// both reset rather than started afresh for each job.
#include "packing/deflate_job.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace addon {
namespace {

// The pieces, in and out, a whole entry is deflated in. At level 0 the stored blocks'
// lengths follow the room deflate is given, so other pieces would give other bytes than
// the packer has always written.
constexpr std::size_t kWholePiece = 1 << 16;

}  // namespace

void CheckCompressionLevel(int level) {
  if (level < 0 || level > 9) {
    throw std::invalid_argument("compression level " + std::to_string(level) +
                                " is not between 0 and 9");
  }
}

std::array<std::uint8_t, 2> ZlibHeader(int level) {
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (level_flags << 6);
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

// One deflate stream, started with its first job and reset for each after it.
class JobDeflater::Stream {
 public:
  // `window_bits` 15: a zlib stream with its header and Adler-32; -15: raw deflate. The
  // default window and memory level, so equal input gives equal bytes.
  Stream(int level, int window_bits) {
    if (deflateInit2(&z_, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib cannot start deflating");
  }
  ~Stream() { deflateEnd(&z_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  z_stream& Reset() {
    deflateReset(&z_);
    return z_;
  }

 private:
  z_stream z_{};
};

JobDeflater::JobDeflater(int level) : level_(level) { CheckCompressionLevel(level); }

JobDeflater::~JobDeflater() = default;

void JobDeflater::Deflate(DeflateJob& job) {
  if (job.kind == DeflateJob::Kind::kWholeEntry)
    DeflateWhole(job);
  else
    DeflateBlock(job);
}

void JobDeflater::DeflateWhole(DeflateJob& job) {
  if (!whole_) whole_ = std::make_unique<Stream>(level_, 15);
  z_stream& z = whole_->Reset();
  std::size_t made = 0;
  // Each call is given a fresh piece of room, and the content a piece at a time.
  const auto run = [&](int flush) {
    for (;;) {
      job.output.resize(made + kWholePiece);
      z.next_out = job.output.data() + made;
      z.avail_out = static_cast<uInt>(kWholePiece);
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib deflate failed");
      made += kWholePiece - z.avail_out;
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return;
    }
  };
  const std::span<const std::uint8_t> content = job.Content();
  for (std::size_t at = 0; at < content.size(); at += kWholePiece) {
    const std::span<const std::uint8_t> piece =
        content.subspan(at, std::min(kWholePiece, content.size() - at));
    z.next_in = const_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    run(Z_NO_FLUSH);
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  run(Z_FINISH);
  job.output.resize(made);
}

void JobDeflater::DeflateBlock(DeflateJob& job) {
  if (!raw_) raw_ = std::make_unique<Stream>(level_, -15);
  z_stream& z = raw_->Reset();
  // Stored blocks (level 0) never refer back, so they need no dictionary.
  if (!job.dictionary.empty() && level_ > 0 &&
      deflateSetDictionary(&z, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) !=
          Z_OK)
    throw std::runtime_error("zlib refuses a block's dictionary");
  const std::span<const std::uint8_t> block = job.Content();
  job.adler = static_cast<std::uint32_t>(
      adler32(adler32(0, Z_NULL, 0), block.data(), static_cast<uInt>(block.size())));
  z.next_in = const_cast<Bytef*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  // A sync flush ends the block on a byte boundary with an empty stored block (5 bytes
  // at most), so the next block's bytes can simply follow. The room starts at zlib's
  // bound and doubles, as it always has: at level 0 the room decides the stored blocks.
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  job.output.resize(deflateBound(&z, z.avail_in) + 8);
  std::size_t made = 0;
  for (;;) {
    z.next_out = job.output.data() + made;
    z.avail_out = static_cast<uInt>(job.output.size() - made);
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib deflate failed");
    made = job.output.size() - z.avail_out;
    if (job.last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    job.output.resize(job.output.size() * 2);
  }
  job.output.resize(made);
}

}  // namespace addon
