// Forward-only, bounded reading of the package.
#include "package/package_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace addon {
namespace {

// Large enough that a big entry costs few system calls, small enough to stay
// well inside the memory budget of a 32-bit process.
constexpr std::size_t kReadBlock = 1 << 20;

}  // namespace

// limit_ stays 0 until ReadTrailer sets it, so ReadTrailer has to be called before SeekToList.
PackageStream::PackageStream(const std::string& path)
    : file_(win32::File::OpenShared(path)), size_(file_.Size()), buffer_(kReadBlock) {}

std::optional<PackageTrailer> PackageStream::ReadTrailer() {
  // Also keeps the subtraction below from wrapping for a short file.
  if (size_ < kTrailerSize) return std::nullopt;
  std::array<std::uint8_t, kTrailerSize> bytes{};
  file_.Seek(size_ - kTrailerSize);
  std::size_t got = 0;
  // A read may return fewer bytes than asked for; one that returns none is raised as an error, or
  // this loop would not end.
  while (got < bytes.size()) {
    const std::size_t n = file_.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) throw std::runtime_error("Stream read error");
    got += n;
  }
  limit_ = size_ - kTrailerSize;
  return DecodeTrailer(bytes);
}

void PackageStream::SeekToList(std::int64_t offset) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) > limit_)
    throw std::runtime_error("Entry list offset " + std::to_string(offset) +
                             " lies outside the package");
  position_ = static_cast<std::uint64_t>(offset);
  // Drops buffered bytes, which belong to the old position.
  buffer_start_ = buffer_end_ = 0;
  file_.Seek(position_);
}

void PackageStream::Refill() {
  // Called only with an empty buffer, when the file's own position equals position_. With 2.5 MiB
  // left, three refills read 1, 1 and 0.5 MiB, and none reaches into the trailer.
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(buffer_.size(), limit_ - position_));
  buffer_start_ = 0;
  buffer_end_ = 0;
  while (buffer_end_ < want) {
    const std::size_t n = file_.Read(buffer_.data() + buffer_end_, want - buffer_end_);
    if (n == 0) throw std::runtime_error("Stream read error");
    buffer_end_ += n;
  }
}

// Empty only when `max` is 0 or the trailer is reached. A span may be shorter than `max` with more
// bytes still to come, so callers loop.
std::span<const std::uint8_t> PackageStream::Next(std::uint64_t max) {
  if (max == 0 || position_ == limit_) return {};
  if (buffer_start_ == buffer_end_) Refill();
  const auto n = static_cast<std::size_t>(
      std::min<std::uint64_t>(max, buffer_end_ - buffer_start_));
  std::span<const std::uint8_t> out(buffer_.data() + buffer_start_, n);
  buffer_start_ += n;
  position_ += n;
  return out;
}

void PackageStream::ReadExact(std::span<std::uint8_t> out) {
  // Checked before anything is copied, so a failed call consumes nothing and the loop below gets
  // bytes on each turn.
  if (Remaining() < out.size()) throw std::runtime_error("Stream read error");
  std::size_t done = 0;
  while (done < out.size()) {
    const auto chunk = Next(out.size() - done);
    std::memcpy(out.data() + done, chunk.data(), chunk.size());
    done += chunk.size();
  }
}

}  // namespace addon
