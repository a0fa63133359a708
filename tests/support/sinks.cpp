// FileSink: a file written through a standard C++ stream, for the tests.
#include "tests/support/sinks.h"

#include <cerrno>

#include "package/file_io.h"

namespace addon {

// errno is cleared before each call, so the reason FileError finds is that call's own.
FileSink::FileSink(const std::filesystem::path& path) : path_(path) {
  errno = 0;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) throw FileError("create", path_);
}

void FileSink::Write(std::span<const std::uint8_t> bytes) {
  errno = 0;
  out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw FileError("write", path_);
}

void FileSink::Close() {
  errno = 0;
  out_.close();
  if (!out_) throw FileError("write", path_);
}

}  // namespace addon
