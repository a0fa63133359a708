// SHA-256, for the hash of an installer's stub part that `list`, `verify` and `--version`
// print: the packer links no crypto library, and the Windows build must compute the same
// digest as the Linux one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace addon::pack {

class Sha256 {
 public:
  Sha256();
  // Adds bytes to the message; any number of calls, of any lengths.
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything added, in lower-case hex (64 characters). Call once.
  std::string FinishHex();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t block_used_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

}  // namespace addon::pack
