// EntryInflater: one zlib stream per entry, fixed output chunks, every kind of damaged or
// ill-fitting stream refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/entry_inflater.h"
#include "tests/support/bytes.h"

namespace addon {
namespace {

using test::Bytes;

// What an inflater handed on: the chunk sizes and the bytes.
struct Received {
  // One element for each call of the sink, so tests can check where the output was cut as well as
  // what it held.
  std::vector<std::size_t> chunks;
  Bytes bytes;
  // The sink holds a pointer to this object, which must therefore stay in place and outlive it.
  // Several sinks from one Received all append to the same two vectors.
  EntryInflater::Sink Sink() {
    return [this](std::span<const std::uint8_t> chunk) {
      chunks.push_back(chunk.size());
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    };
  }
};

// Feeds `stream` in pieces of `piece` bytes (0: all at once), then finishes.
Received InflateInPieces(std::span<const std::uint8_t> stream, std::size_t piece = 0) {
  Received r;
  EntryInflater inflater;
  const auto sink = r.Sink();
  // The extra one keeps the step above zero even for an empty stream. Such a stream gets no Feed
  // call at all, so only Finish can report it.
  if (piece == 0) piece = stream.size() + 1;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    // The last piece may be shorter: 10 bytes in pieces of 4 go in as 4, 4 and 2.
    inflater.Feed(stream.subspan(at, std::min(piece, stream.size() - at)), sink);
  }
  // Finish takes the sink as well, so the result is complete only after this call.
  inflater.Finish(sink);
  return r;
}

// Turns the outcome into text, so that a stream wrongly accepted shows up as a mismatch in its
// row. An exception of another type is not caught and fails the test.
std::string InflateErrorText(std::span<const std::uint8_t> stream) {
  try {
    InflateInPieces(stream);
  } catch (const InflateError& e) {
    return e.what();
  }
  return "(no error)";
}

// The chunk size is spelled out as 16534 here, while later tests use kOutputChunk, so a change to
// the constant shows up in this table. An exact multiple gives no empty chunk at the end, and
// empty content never calls the sink.
TEST(EntryInflater, ChunksAreFullExceptTheLast) {
  struct Row {
    const char* label;
    std::size_t size;
    std::vector<std::size_t> chunks;
  };
  const Row rows[] = {
      {"empty content", 0, {}},
      {"one byte", 1, {1}},
      {"one chunk less one", 16533, {16533}},
      {"exactly one chunk", 16534, {16534}},
      {"one chunk and one byte", 16535, {16534, 1}},
      {"two chunks and a tail", 2 * 16534 + 5, {16534, 16534, 5}},
      {"exactly three chunks", 3 * 16534, {16534, 16534, 16534}},
  };
  for (const Row& row : rows) {
    const Bytes content = test::PatternBytes(row.size);
    const Received r = InflateInPieces(test::ZlibCompress(content));
    EXPECT_EQ(row.chunks, r.chunks) << row.label;
    EXPECT_EQ(content, r.bytes) << row.label;
  }
}

TEST(EntryInflater, RoundTripsEveryLevel) {
  const Bytes content = test::PatternBytes(100000, 7);
  for (int level = 0; level <= 9; ++level) {
    EXPECT_EQ(content, InflateInPieces(test::ZlibCompress(content, level)).bytes)
        << "level " << level;
  }
}

// Chunk borders must follow from the output alone, not from how the input arrives. Pieces of one
// byte split even the two-byte header and the Adler-32 over several calls.
TEST(EntryInflater, PieceSizeDoesNotChangeOutput) {
  const Bytes content = test::PatternBytes(40000, 3);
  const Bytes stream = test::ZlibCompress(content);
  const Received whole = InflateInPieces(stream);
  for (std::size_t piece : {1, 2, 3, 7, 100, 4096, 65536}) {
    const Received r = InflateInPieces(stream, piece);
    EXPECT_EQ(whole.bytes, r.bytes) << "pieces of " << piece;
    EXPECT_EQ(whole.chunks, r.chunks) << "pieces of " << piece;
  }
}

// Content whose inflated size is far above its compressed size drains more than one
// chunk from a single small piece of input.
TEST(EntryInflater, HighlyCompressedInputDrainsSeveralChunks) {
  const Bytes content(10 * kOutputChunk + 3, 'z');
  const Bytes stream = test::ZlibCompress(content);
  // Keeps the premise true: the input is under a tenth of a chunk, yet yields ten full chunks and
  // one of 3 bytes, 11 in all.
  ASSERT_LT(stream.size(), kOutputChunk / 10);
  const Received r = InflateInPieces(stream);
  EXPECT_EQ(content, r.bytes);
  EXPECT_EQ(11u, r.chunks.size());
}

// What breaks the zlib format gives the bare text "Error". A stream that stops early and bytes
// that follow its end have messages of their own, and the exact texts are compared.
TEST(EntryInflater, RefusesBrokenStreams) {
  const Bytes content = test::PatternBytes(5000);
  const Bytes good = test::ZlibCompress(content);
  struct Row {
    const char* label;
    Bytes stream;
    std::string error;
  };
  // Each change works on a fresh copy of the good stream, so the rows do not affect one another.
  auto with = [&](auto change) {
    Bytes s = good;
    change(s);
    return s;
  };
  const Row rows[] = {
      {"bad header check", with([](Bytes& s) { s[1] ^= 0x01; }), "Error"},
      {"method other than deflate", with([](Bytes& s) {
         s[0] = 0x77;
         s[1] = 0x01;
       }),
       "Error"},
      // CINFO 8 asks for a 64 KiB window; 0x88 0x1C has a valid header check.
      {"window over 32 KiB", with([](Bytes& s) {
         // 0x881C is 34844, or 31 times 1124, so it passes the header check and the refusal has to
         // come from the window size.
         s[0] = 0x88;
         s[1] = 0x1C;
       }),
       "Error"},
      {"damaged deflate data", with([](Bytes& s) {
         // Starts at 2 to leave the header valid. With all bits set, the first block has type 3,
         // which deflate reserves as an error.
         for (std::size_t i = 2; i < 12; ++i) s[i] = 0xFF;
       }),
       "Error"},
      {"wrong Adler-32", with([](Bytes& s) { s.back() ^= 0x01; }), "Error"},
      {"preset dictionary", test::ZlibCompressWithDictionary(content, "dictionary"), "Error"},
      {"cut short", with([](Bytes& s) { s.resize(s.size() - 3); }),
       "entry ends before its compressed stream ends"},
      {"header only", Bytes{0x78, 0xDA}, "entry ends before its compressed stream ends"},
      {"no bytes at all", Bytes{}, "entry ends before its compressed stream ends"},
      {"one byte after the end", with([](Bytes& s) { s.push_back(0); }),
       "bytes after the end of the compressed stream"},
      {"a second stream after the end", with([&](Bytes& s) { test::Append(s, good); }),
       "bytes after the end of the compressed stream"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error, InflateErrorText(row.stream)) << row.label;
}

// The end is known as soon as the last byte is fed, before Finish. From then on a single further
// byte is refused, even in a call of its own.
TEST(EntryInflater, BytesAfterTheEndInALaterFeedAreRefused) {
  const Bytes stream = test::ZlibCompress(test::PatternBytes(100));
  Received r;
  EntryInflater inflater;
  inflater.Feed(stream, r.Sink());
  EXPECT_TRUE(inflater.StreamEnded());
  const std::uint8_t extra[] = {0};
  EXPECT_THROW(inflater.Feed(extra, r.Sink()), InflateError);
}

TEST(EntryInflater, EmptyFeedAfterTheEndIsFine) {
  const Bytes content = test::PatternBytes(100);
  Received r;
  EntryInflater inflater;
  // The compressed bytes are a temporary that is gone after this statement, so Feed must be done
  // with them when it returns.
  inflater.Feed(test::ZlibCompress(content), r.Sink());
  inflater.Feed({}, r.Sink());
  inflater.Finish(r.Sink());
  EXPECT_EQ(content, r.bytes);
}

TEST(EntryInflater, CutStreamHandsOnWhatItDecodedBeforeThrowing) {
  const Bytes content = test::PatternBytes(3 * kOutputChunk);
  Bytes stream = test::ZlibCompress(content, 0);  // stored blocks: a cut keeps a known prefix
  stream.resize(stream.size() / 2);
  Received r;
  EntryInflater inflater;
  inflater.Feed(stream, r.Sink());
  // Feed cannot tell a cut stream from one whose next piece is still to come, so the error appears
  // only in Finish.
  EXPECT_THROW(inflater.Finish(r.Sink()), InflateError);
  // Half of three stored chunks is about one and a half, so going past one chunk shows that the
  // partly filled chunk was handed on too.
  ASSERT_GT(r.bytes.size(), kOutputChunk);
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), content.begin()));
}

// Unlike a cut stream, damaged data makes Feed itself throw, and the partly filled chunk is not
// handed on. What the sink has received by then is a whole number of chunks.
TEST(EntryInflater, DamageAfterSomeChunksLeavesOnlyWholeChunks) {
  const Bytes content = test::PatternBytes(5 * kOutputChunk, 11);
  Bytes stream = test::ZlibCompress(content, 9);
  // Damage in the middle: the first half still decodes to more than one chunk.
  for (std::size_t i = stream.size() / 2; i < stream.size() / 2 + 8; ++i) stream[i] ^= 0x5A;
  Received r;
  EntryInflater inflater;
  EXPECT_THROW(inflater.Feed(stream, r.Sink()), InflateError);
  // Without this check, a run that handed on nothing would pass the two checks below.
  EXPECT_GT(r.bytes.size(), 0u);
  EXPECT_EQ(0u, r.bytes.size() % kOutputChunk);
  for (std::size_t size : r.chunks) EXPECT_EQ(kOutputChunk, size);
}

// Without Reset the second stream would count as bytes after the end of the first. The second
// content differs and is shorter, so leftovers of the first would show in b.
TEST(EntryInflater, ResetMakesItReadyForTheNextEntry) {
  const Bytes first = test::PatternBytes(20000, 1), second = test::PatternBytes(300, 2);
  EntryInflater inflater;
  Received a, b;
  inflater.Feed(test::ZlibCompress(first), a.Sink());
  inflater.Finish(a.Sink());
  inflater.Reset();
  EXPECT_FALSE(inflater.StreamEnded());
  inflater.Feed(test::ZlibCompress(second), b.Sink());
  inflater.Finish(b.Sink());
  EXPECT_EQ(first, a.bytes);
  EXPECT_EQ(second, b.bytes);
}

}  // namespace
}  // namespace addon
