// Forward-only, buffered reading of the installer's own file.
#include "install/package_stream.h"

#include <algorithm>
#include <stdexcept>

namespace addon {
namespace {

// Large enough that a big entry costs few system calls, small enough to stay
// well inside the memory budget of a 32-bit process.
constexpr std::size_t kReadBlock = 1 << 20;

}  // namespace

PackageStream::PackageStream(const std::u16string& path)
    : file_(win32::File::OpenShared(path)), size_(file_.Size()), buffer_(kReadBlock) {}

void PackageStream::Start(std::uint64_t begin, std::uint64_t end) {
  position_ = begin;
  end_ = end;
  buffer_start_ = buffer_end_ = 0;
  file_.Seek(position_);
}

void PackageStream::Refill() {
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(buffer_.size(), end_ - position_));
  buffer_start_ = 0;
  buffer_end_ = 0;
  if (want == 0) throw std::runtime_error(kStreamReadError);
  while (buffer_end_ < want) {
    const std::size_t n = file_.Read(buffer_.data() + buffer_end_, want - buffer_end_);
    if (n == 0) throw std::runtime_error(kStreamReadError);
    buffer_end_ += n;
  }
  position_ += want;
}

std::span<const std::uint8_t> PackageStream::Next(std::uint64_t max) {
  if (buffer_start_ == buffer_end_) Refill();
  const auto n = static_cast<std::size_t>(
      std::min<std::uint64_t>(max, buffer_end_ - buffer_start_));
  const std::span<const std::uint8_t> bytes(buffer_.data() + buffer_start_, n);
  buffer_start_ += n;
  return bytes;
}

}  // namespace addon
