// PackageStream: the package appended to the installer's own file, as the package walk
// reads it.
//
// The package is read once, front to back, through one buffer of fixed size, so the
// memory of an extraction stays small whatever the entries' sizes; the walk takes the
// bytes straight from the buffer. The package ends where the file ends or, in a signed
// installer, where the certificate table (less the signing tool's padding) begins
// (FindPackageEnd): the walk sees only the bytes up to there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/package_walk.h"
#include "win32/file.h"

namespace addon {

class PackageStream : public PackageInput {
 public:
  // Opens the file for shared reading (it is the running installer itself) and finds
  // where its package ends.
  explicit PackageStream(const std::u16string& path);

  // Where the package ends: the file's size when it is unsigned.
  std::uint64_t Size() const override { return size_; }
  void Start(std::uint64_t begin, std::uint64_t end) override;
  // Raises "Stream read error" when the file gives fewer bytes than it has.
  std::span<const std::uint8_t> Next(std::uint64_t max) override;

 private:
  void Refill();

  win32::File file_;
  std::uint64_t size_ = 0;      // where the package ends
  std::uint64_t end_ = 0;       // reading stops here
  std::uint64_t position_ = 0;  // of the next byte read from the file
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_start_ = 0;  // next byte in buffer_ not yet handed on
  std::size_t buffer_end_ = 0;
};

}  // namespace addon
