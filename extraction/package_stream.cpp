// Forward-only, buffered reading of the installer's own file.
#include "extraction/package_stream.h"

#include <algorithm>
#include <stdexcept>

#include "package/byte_io.h"
#include "package/pe_signature.h"

namespace addon {
namespace {

// Large enough that a big entry costs few system calls, small enough to stay
// well inside the memory budget of a 32-bit process.
constexpr std::size_t kReadBlock = 1 << 20;

// Fills `out` from the file's current position; "Stream read error" when the file ends first.
void ReadFully(win32::File& file, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const std::size_t n = file.Read(out.data() + got, out.size() - got);
    if (n == 0) throw std::runtime_error(kStreamReadError);
    got += n;
  }
}

// The open file as a ByteSource, for FindPackageEnd, which reads the PE headers and the
// bytes just before a certificate table, before the walk starts.
class OpenFileSource : public ByteSource {
 public:
  explicit OpenFileSource(win32::File& file) : file_(file), size_(file.Size()) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) throw std::runtime_error(kStreamReadError);
    file_.Seek(offset);
    ReadFully(file_, out);
  }

 private:
  win32::File& file_;
  std::uint64_t size_;
};

}  // namespace

PackageStream::PackageStream(const std::u16string& path)
    : file_(win32::File::OpenShared(path)),
      size_(FindPackageEnd(OpenFileSource(file_))),
      buffer_(kReadBlock) {}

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
  ReadFully(file_, std::span(buffer_.data(), want));
  buffer_end_ = want;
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
