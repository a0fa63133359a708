// File-backed ByteSource, ByteSink and EntrySpool, on standard C++ streams.
#include "package/file_io.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "package/names.h"

namespace addon {
namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

char* AsChars(std::uint8_t* bytes) { return reinterpret_cast<char*>(bytes); }
const char* AsChars(const std::uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromText(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string QuotedPath(const std::filesystem::path& path) { return QuotedForMessage(PathText(path)); }

FileSource::FileSource(const std::filesystem::path& path)
    : path_(path), in_(path, std::ios::binary) {
  if (!in_) throw std::runtime_error("cannot open " + QuotedPath(path));
  in_.seekg(0, std::ios::end);
  const std::streamoff end = in_.tellg();
  if (end < 0) throw std::runtime_error("cannot read " + QuotedPath(path));
  size_ = static_cast<std::uint64_t>(end);
}

void FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset) {
    throw std::out_of_range("read of " + std::to_string(out.size()) + " bytes at offset " +
                            std::to_string(offset) + " passes the end of " + QuotedPath(path_));
  }
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(AsChars(out.data()), static_cast<std::streamsize>(out.size()));
  if (in_.gcount() != static_cast<std::streamsize>(out.size())) {
    throw std::runtime_error("cannot read " + QuotedPath(path_) + " (did it change?)");
  }
}

FileSink::FileSink(const std::filesystem::path& path)
    : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
  if (!out_) throw std::runtime_error("cannot create " + QuotedPath(path));
}

void FileSink::Write(std::span<const std::uint8_t> bytes) {
  out_.write(AsChars(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw std::runtime_error("cannot write " + QuotedPath(path_));
}

void FileSink::Close() {
  out_.close();
  if (!out_) throw std::runtime_error("cannot write " + QuotedPath(path_));
}

FileSpool::FileSpool(std::filesystem::path path)
    : path_(std::move(path)),
      file_(path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) {
  if (!file_) throw std::runtime_error("cannot create " + QuotedPath(path_));
}

FileSpool::~FileSpool() {
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void FileSpool::Write(std::span<const std::uint8_t> bytes) {
  file_.write(AsChars(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file_) throw std::runtime_error("cannot write " + QuotedPath(path_));
}

void FileSpool::CopyTo(ByteSink& out) {
  file_.flush();
  file_.seekg(0);
  std::vector<std::uint8_t> buffer(kCopyChunk);
  while (file_) {
    file_.read(AsChars(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(file_.gcount());
    if (got > 0) out.Write(std::span(buffer.data(), got));
  }
  if (!file_.eof()) throw std::runtime_error("cannot read " + QuotedPath(path_));
  file_.clear();
  file_.seekp(0, std::ios::end);
}

}  // namespace addon
