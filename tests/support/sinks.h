// Byte sinks for the tests: one that appends to a vector in memory, and one that writes a
// file on disk, to catch what the writers put out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "package/byte_io.h"

namespace addon {

// Appends to a vector; the vector must outlive it.
class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// Writes a new file (an existing one is replaced). Failures throw FileError's
// std::runtime_error naming the file; Close() reports a failed flush, the destructor closes
// without reporting.
class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::filesystem::path& path);
  void Write(std::span<const std::uint8_t> bytes) override;
  void Close();

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};

}  // namespace addon
