// Where compressed entries wait while a package is written: the list, which holds their
// sizes, comes first in the file, so their bytes are kept until the list is out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "package/byte_io.h"

namespace addon {

// Holds the compressed entries until they can be copied behind the list text.
class EntrySpool : public ByteSink {
 public:
  // Writes everything written so far to `out`, in order.
  virtual void CopyTo(ByteSink& out) = 0;
};

// Spools entries in a scratch file, removed when the spool goes away.
class FileSpool : public EntrySpool {
 public:
  explicit FileSpool(std::filesystem::path path);
  FileSpool(std::filesystem::path path, std::filesystem::path named_as);
  ~FileSpool() override;
  FileSpool(const FileSpool&) = delete;
  FileSpool& operator=(const FileSpool&) = delete;
  void Write(std::span<const std::uint8_t> bytes) override;
  void CopyTo(ByteSink& out) override;

 private:
  std::filesystem::path path_, named_as_;
  std::fstream file_;
};

}  // namespace addon
