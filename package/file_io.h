// Reading files on disk as a ByteSource, with standard C++ streams only; path texts and file errors.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "package/byte_io.h"

namespace addon {

// The UTF-8 text of a path (on Linux its bytes as they are), for messages and for names;
// and the path of such a text. Never the ANSI code page: a Windows path may hold any
// character.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view utf8);
// PathText in double quotes, for a message (QuotedForMessage).
std::string QuotedPath(const std::filesystem::path& path);

// Every failure below is a std::runtime_error naming the file and the system's reason
// ("cannot open \"out/setup.exe\": Permission denied").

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

// "cannot <verb> \"path\": <the system's reason for the last failed call>".
std::runtime_error FileError(const std::string& verb, const std::filesystem::path& path);

}  // namespace addon
