// DescribeStub: the stub part read back as it was before signing, hashed, and its version.
#include "tools/addon-pack/stub_provenance.h"

#include <algorithm>
#include <span>

#include "package/pe_image.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/sha256.h"
#include "tools/addon-pack/version.h"

namespace addon::pack {
namespace {

// `base` with the 4 bytes at `at` replaced by `value` (little-endian).
class PatchedWord : public ByteSource {
 public:
  PatchedWord(const ByteSource& base, std::uint64_t at, std::uint32_t value)
      : base_(base), at_(at), value_(value) {}
  std::uint64_t Size() const override { return base_.Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    base_.ReadAt(offset, out);
    for (std::uint64_t i = std::max(offset, at_); i < std::min(offset + out.size(), at_ + 4); ++i) {
      out[i - offset] = static_cast<std::uint8_t>(value_ >> (8 * (i - at_)));
    }
  }

 private:
  const ByteSource& base_;
  std::uint64_t at_;
  std::uint32_t value_;
};

std::string HashOf(const ByteSource& bytes) {
  Sha256 hash;
  ReadInChunks(bytes, [&](std::span<const std::uint8_t> chunk) { hash.Update(chunk); });
  return hash.FinishHex();
}

}  // namespace

StubProvenance DescribeStub(const PackageFile& file, std::uint64_t data_offset) {
  StubProvenance stub;
  const SourcePrefix part(file.whole(), data_offset);
  if (file.table()) {
    // Only the stub part is read: its header holds the fields signing wrote.
    const std::uint64_t entry = file.table()->directory_at;
    const PatchedWord entry_low(part, entry, 0), no_entry(entry_low, entry + 4, 0);
    const auto sum = ReadPeCheckSum(no_entry);
    stub.sha256 = sum ? HashOf(PatchedWord(no_entry, sum->at, sum->computed)) : HashOf(no_entry);
    stub.version = PeFileVersion(no_entry);
  } else {
    stub.sha256 = HashOf(part);
    stub.version = PeFileVersion(part);
  }
  stub.shipped = stub.sha256 == kShippedStubSha256;
  return stub;
}

std::string DescribeStubLine(const StubProvenance& stub) {
  std::string line = "sha256 " + stub.sha256 + ", ";
  line += stub.version ? "version " + *stub.version : std::string("no version resource");
  if (stub.shipped) {
    line += std::string(", the stub of addon-pack ") + kPackerVersion;
  } else {
    line += std::string(", unknown: not the stub of addon-pack ") + kPackerVersion;
  }
  return line;
}

std::string ShippedStubText() {
  if (kShippedStubSha256[0] == '\0') return "none (built without the installer)";
  return std::string("sha256 ") + kShippedStubSha256;
}

}  // namespace addon::pack
