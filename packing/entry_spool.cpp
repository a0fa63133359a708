// FileSpool: compressed entries kept in a scratch file.
#include "packing/entry_spool.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "package/file_io.h"

namespace addon {
namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

char* AsChars(std::uint8_t* bytes) { return reinterpret_cast<char*>(bytes); }
const char* AsChars(const std::uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

}  // namespace

FileSpool::FileSpool(std::filesystem::path path) : FileSpool(path, path) {}

FileSpool::FileSpool(std::filesystem::path path, std::filesystem::path named_as)
    : path_(std::move(path)), named_as_(std::move(named_as)) {
  // Stream calls need not set errno, so an old value is cleared before an operation whose failure
  // is reported.
  errno = 0;
  file_.open(path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!file_) throw FileError("create a temporary file beside", named_as_);
}

FileSpool::~FileSpool() {
  // Closed first, as Windows does not normally delete a file that is still open. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void FileSpool::Write(std::span<const std::uint8_t> bytes) {
  errno = 0;
  file_.write(AsChars(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file_) throw FileError("write a temporary file beside", named_as_);
}

void FileSpool::CopyTo(ByteSink& out) {
  errno = 0;
  file_.flush();
  if (!file_) throw FileError("write a temporary file beside", named_as_);
  file_.seekg(0);
  std::vector<std::uint8_t> buffer(kCopyChunk);
  // The last read comes up short and sets both eofbit and failbit, yet gcount still gives its
  // bytes: 100000 spooled bytes arrive as 65536 and 34464.
  while (file_) {
    file_.read(AsChars(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(file_.gcount());
    if (got > 0) out.Write(std::span(buffer.data(), got));
  }
  if (!file_.eof()) throw FileError("read a temporary file beside", named_as_);
  // With the flags cleared and the position back at the end, a later Write appends.
  file_.clear();
  file_.seekp(0, std::ios::end);
}

}  // namespace addon
