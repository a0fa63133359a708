// ByteSource, ByteSink and EntrySpool over files on disk, with standard C++ streams only.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "package/byte_io.h"
#include "package/entry_spool.h"

namespace addon {

// The UTF-8 text of a path (on Linux its bytes as they are), for messages and for names;
// and the path of such a text. Never the ANSI code page: a Windows path may hold any
// character.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view utf8);
// PathText in double quotes, for a message (QuotedForMessage).
std::string QuotedPath(const std::filesystem::path& path);

// Reads a file; its size is taken once, when it is opened.
class FileSource : public ByteSource {
 public:
  // Throws std::runtime_error naming the path when it cannot be opened.
  explicit FileSource(const std::filesystem::path& path);
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::filesystem::path path_;
  mutable std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Writes a new file (an existing one is replaced). Close() reports a failed flush;
// the destructor closes without reporting.
class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::filesystem::path& path);
  void Write(std::span<const std::uint8_t> bytes) override;
  void Close();

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};

// Spools entries in a scratch file, removed when the spool goes away.
class FileSpool : public EntrySpool {
 public:
  explicit FileSpool(std::filesystem::path path);
  ~FileSpool() override;
  FileSpool(const FileSpool&) = delete;
  FileSpool& operator=(const FileSpool&) = delete;
  void Write(std::span<const std::uint8_t> bytes) override;
  void CopyTo(ByteSink& out) override;

 private:
  std::filesystem::path path_;
  std::fstream file_;
};

}  // namespace addon
