// File-backed ByteSource, on standard C++ streams.
#include "package/file_io.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "text/message_text.h"
#include "package/names.h"

namespace addon {
namespace {

char* AsChars(std::uint8_t* bytes) { return reinterpret_cast<char*>(bytes); }

// The streams fail through the C library, which leaves its reason in errno.
std::string SystemReason(int error) {
  // strerror(0) would give a text for success, so a zero errno gets its own wording.
  return error != 0 ? std::strerror(error) : "the system gave no reason";
}

// Clears errno, so a reason found afterwards belongs to what follows.
template <class Stream, class... Args>
void Open(Stream& stream, Args&&... args) {
  errno = 0;
  stream.open(std::forward<Args>(args)...);
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  // u8string yields char8_t units, which are copied one by one into plain chars with the bytes
  // unchanged.
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromText(std::string_view utf8) {
  // The char8_t string is what makes the path constructor read UTF-8 instead of the native narrow
  // encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string QuotedPath(const std::filesystem::path& path) { return QuotedForMessage(PathText(path)); }

// Takes the reason from errno as it stands, so call it straight after the failure, before another
// library call can change it.
std::runtime_error FileError(const std::string& verb, const std::filesystem::path& path) {
  return std::runtime_error("cannot " + verb + " " + QuotedPath(path) + ": " + SystemReason(errno));
}

FileSource::FileSource(const std::filesystem::path& path) : path_(path) {
  Open(in_, path, std::ios::binary);
  if (!in_) throw FileError("open", path);
  in_.seekg(0, std::ios::end);
  const std::streamoff end = in_.tellg();
  // tellg gives -1 on failure, which the cast to unsigned would turn into a huge size.
  if (end < 0) throw FileError("read", path);
  size_ = static_cast<std::uint64_t>(end);
}

void FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Subtracting avoids the overflow that offset + out.size() could have, and the first test keeps
  // the subtraction from wrapping. With size_ 100 and offset 90, 10 bytes pass and 11 throw.
  if (offset > size_ || out.size() > size_ - offset) {
    throw std::out_of_range("read of " + std::to_string(out.size()) + " bytes at offset " +
                            std::to_string(offset) + " passes the end of " + QuotedPath(path_));
  }
  // A short read leaves eofbit and failbit set, and seekg would then fail on every later call.
  in_.clear();
  errno = 0;
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(AsChars(out.data()), static_cast<std::streamsize>(out.size()));
  if (in_.gcount() != static_cast<std::streamsize>(out.size())) {
    // A short count with errno still zero means the file ended before the size taken at opening.
    if (errno != 0) throw FileError("read", path_);
    throw std::runtime_error("cannot read " + QuotedPath(path_) + ": it is shorter than before");
  }
}

}  // namespace addon
