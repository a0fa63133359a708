// Forward-only reading of the package appended to the installer's own file.
//
// The package is read once, front to back, through one buffer of fixed size, so the
// memory of an extraction stays small whatever the entries' sizes. Every read is held
// to the bytes before the trailer: the list and the entries may not reach into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/trailer.h"
#include "win32/file.h"

namespace addon {

class PackageStream {
 public:
  // Opens the file for shared reading (it is the running installer itself).
  explicit PackageStream(const std::string& path);

  // The trailer, when the file is long enough and its magic matches.
  std::optional<PackageTrailer> ReadTrailer();

  // Moves the read position to `offset`, which must lie before the trailer. Done once,
  // at the start of the entry list; from there on the position only moves forward.
  void SeekToList(std::int64_t offset);

  // Bytes left between the read position and the trailer.
  std::uint64_t Remaining() const { return limit_ - position_; }

  // Reads exactly out.size() bytes; raises "Stream read error" when fewer are left.
  void ReadExact(std::span<std::uint8_t> out);

  // Up to `max` of the next bytes, from the buffer (refilled as needed). The span stays
  // valid until the next call.
  std::span<const std::uint8_t> Next(std::uint64_t max);

 private:
  void Refill();

  win32::File file_;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = 0;     // where the trailer begins
  std::uint64_t position_ = 0;  // of the next byte handed out
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_start_ = 0;  // next unread byte in buffer_
  std::size_t buffer_end_ = 0;
};

}  // namespace addon
