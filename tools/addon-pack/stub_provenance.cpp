// DescribeStub: the stub part read back as it was before signing, hashed, and its version.
#include "tools/addon-pack/stub_provenance.h"

#include <span>

#include "package/pe_image.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/sha256.h"
#include "tools/addon-pack/version.h"

namespace addon::pack {
namespace {

std::string HashOf(const ByteSource& bytes) {
  Sha256 hash;
  ReadInChunks(bytes, [&](std::span<const std::uint8_t> chunk) { hash.Update(chunk); });
  return hash.FinishHex();
}

}  // namespace

StubProvenance DescribeStub(const PackageFile& file, std::uint64_t data_offset) {
  StubProvenance stub;
  // Only the stub part is read: its header holds the fields signing wrote.
  const UnsignedImage part(file.whole(), file.table(), data_offset);
  stub.sha256 = HashOf(part);
  stub.version = PeFileVersion(part);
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
