// Fuzz target: EntryInflater, the installer's way of inflating an entry, on any entry bytes
// fed in pieces of any size. Whatever the pieces, it ends as zlib itself does on the whole
// entry at once (a complete stream, bytes after its end, a damaged stream, or a stream cut
// short), hands on the same inflated bytes, in blocks of exactly the asked number of
// kOutputChunk chunks but the last, and does the same again after Reset().
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "package/entry_inflater.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Outcome { kComplete, kBytesAfterEnd, kDamaged, kCutShort };

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::kComplete: return "complete";
    case Outcome::kBytesAfterEnd: return "bytes after the end";
    case Outcome::kDamaged: return "damaged";
    case Outcome::kCutShort: return "cut short";
  }
  return "?";
}

struct Result {
  Outcome outcome;
  Bytes inflated;  // what was handed on before the end or the error
};

// Enough for several whole chunks. A few KiB of input can inflate to megabytes, which
// would only slow the fuzzing down: such inputs are left out.
constexpr std::size_t kMostInflated = 8 * kOutputChunk;

// zlib's own inflater, made once and reset for each entry: most of a run's time would
// otherwise go to fresh memory for its window.
z_stream& ZlibStream() {
  static z_stream* const stream = [] {
    auto* z = new z_stream{};
    if (inflateInit(z) != Z_OK) std::abort();
    return z;
  }();
  return *stream;
}

// zlib on the whole entry at once, with its own output buffer; stops early once more
// than kMostInflated bytes came out.
void InflateWithZlib(std::span<const std::uint8_t> entry, Result& r) {
  r.outcome = Outcome::kCutShort;
  r.inflated.clear();
  z_stream& z = ZlibStream();
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(entry.data());
  z.avail_in = static_cast<uInt>(entry.size());
  std::uint8_t out[4096];
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    r.inflated.insert(r.inflated.end(), out, out + (sizeof out - z.avail_out));
    if (rc == Z_STREAM_END) {
      r.outcome = z.avail_in == 0 ? Outcome::kComplete : Outcome::kBytesAfterEnd;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      r.outcome = Outcome::kDamaged;
      break;
    }
    if (z.avail_in == 0 && z.avail_out != 0) break;  // all input taken, more needed
    if (r.inflated.size() > kMostInflated) break;
  }
}

// Piece sizes drawn from `seed`: 1 to `largest` bytes each.
class PieceSizes {
 public:
  PieceSizes(std::uint32_t seed, std::size_t largest) : state_(seed | 1), largest_(largest) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 8) % largest_;
  }

 private:
  std::uint32_t state_;
  std::size_t largest_;
};

// `block` is the bytes the inflater was asked to hand on at once.
void InflateInPieces(EntryInflater& inflater, std::size_t block, std::span<const std::uint8_t> entry,
                     PieceSizes sizes, Result& r) {
  r.outcome = Outcome::kComplete;
  r.inflated.clear();
  bool short_block_seen = false;
  const EntryInflater::Sink keep = [&](std::span<const std::uint8_t> piece) {
    FUZZ_CHECK(!short_block_seen, "a block after a short one");
    FUZZ_CHECK(!piece.empty() && piece.size() <= block, "a block of " + std::to_string(piece.size()) + " bytes");
    short_block_seen = piece.size() < block;
    r.inflated.insert(r.inflated.end(), piece.begin(), piece.end());
  };
  try {
    while (!entry.empty()) {
      const std::size_t n = std::min(sizes.Next(), entry.size());
      inflater.Feed(entry.first(n), keep);
      entry = entry.subspan(n);
    }
  } catch (const InflateError& e) {
    const bool after_end = std::string(e.what()) == "bytes after the end of the compressed stream";
    FUZZ_CHECK(after_end == inflater.StreamEnded(), std::string("\"") + e.what() + "\" with StreamEnded() " +
                                                        (inflater.StreamEnded() ? "true" : "false"));
    r.outcome = after_end ? Outcome::kBytesAfterEnd : Outcome::kDamaged;
    if (after_end) inflater.Finish(keep);  // the stream itself was whole: its last bytes are due
    return;
  }
  try {
    inflater.Finish(keep);
  } catch (const InflateError&) {
    r.outcome = Outcome::kCutShort;
  }
}

void CheckSame(const Result& expected, const Result& got, std::size_t block, const char* how) {
  FUZZ_CHECK(got.outcome == expected.outcome,
             std::string(how) + ": " + Name(got.outcome) + ", zlib says " + Name(expected.outcome));
  // A damaged stream's output stops at a block edge: the block being filled is not handed on.
  if (expected.outcome == Outcome::kDamaged) {
    FUZZ_CHECK(got.inflated.size() % block == 0,
               std::string(how) + ": a damaged stream handed on a part of a block");
    FUZZ_CHECK(got.inflated.size() <= expected.inflated.size() &&
                   std::equal(got.inflated.begin(), got.inflated.end(), expected.inflated.begin()),
               std::string(how) + ": the bytes before the damage differ from zlib's");
    return;
  }
  FUZZ_CHECK(got.inflated == expected.inflated,
             std::string(how) + ": " + std::to_string(got.inflated.size()) + " bytes inflated, zlib gives " +
                 std::to_string(expected.inflated.size()));
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace addon;
  // The first three bytes pick the piece sizes and the chunks per block, 1 to 4 (the
  // installer asks for 64, which behaves as 4 does for an entry of fewer than 4 chunks, and
  // costs a megabyte of fresh memory each run); the rest is the entry.
  if (size < 3) return 0;
  const std::size_t largest = 1 + data[0];
  const std::uint32_t seed = data[1];
  const std::size_t chunks = 1 + data[2] % 4;
  const std::size_t block = chunks * kOutputChunk;
  const std::span<const std::uint8_t> entry(data + 3, size - 3);

  // Kept from run to run only for their memory; each use starts from a reset.
  static Result expected, got;
  InflateWithZlib(entry, expected);
  if (expected.inflated.size() > kMostInflated) return 0;
  EntryInflater inflater(chunks);
  InflateInPieces(inflater, block, entry, PieceSizes(seed, largest), got);
  CheckSame(expected, got, block, "in pieces");
  inflater.Reset();
  InflateInPieces(inflater, block, entry, PieceSizes(seed + 1, entry.size() + 1), got);
  CheckSame(expected, got, block, "after Reset");
  return 0;
}
