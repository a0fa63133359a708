// DescribeStub: the stub part read back as it was before signing, hashed, and its version.
#include "tools/addon-pack/stub_provenance.h"

#include <span>
#include <vector>

#include "package/pe_image.h"
#include "text/message_text.h"
#include "package/pe_signature.h"
#include "text/text.h"
#include "tools/addon-pack/json_text.h"
#include "tools/addon-pack/sha256.h"
#include "tools/addon-pack/version.h"

namespace addon::pack {
namespace {

// Installer stubs are a few hundred KiB; this leaves room to spare.
constexpr std::uint64_t kMaxStubWithIdentity = std::uint64_t{64} << 20;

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
  std::vector<std::uint8_t> bytes;
  std::optional<std::vector<std::uint8_t>> taken_out;
  // Only a program's headers say whether it carries an identity; a stub part too large for
  // any installer stub is hashed as it is, a piece at a time.
  if (part.Size() <= kMaxStubWithIdentity && ReadPeHeaders(part)) {
    bytes.resize(part.Size());
    part.ReadAt(0, bytes);
    stub.author = ReadIdentity(bytes);
    if (stub.author) taken_out = WithoutIdentity(bytes);
  }
  const MemorySource taken_out_source(taken_out ? std::span<const std::uint8_t>(*taken_out)
                                                : std::span<const std::uint8_t>());
  const ByteSource& stub_bytes = taken_out ? static_cast<const ByteSource&>(taken_out_source) : part;
  stub.sha256 = HashOf(stub_bytes);
  stub.version = PeFileVersion(stub_bytes);
  stub.shipped = stub.sha256 == kShippedStubSha256;
  return stub;
}

std::string DescribeAuthorLine(const AuthorIdentity& author) {
  std::string line = "product " + QuotedForMessage(author.product_name) + " " + author.product_version;
  line += author.company.empty() ? ", no publisher" : ", publisher " + QuotedForMessage(author.company);
  if (!author.copyright.empty()) line += ", copyright " + QuotedForMessage(author.copyright);
  line += author.icon_sizes.empty() ? ", the stub's icon" : ", icon " + author.icon_sizes;
  return line;
}

std::string AuthorJson(const std::optional<AuthorIdentity>& author) {
  if (!author) return "null";
  const auto text = [](const std::string& utf8) { return JsonString(DecodeUtf8Replacing(utf8)); };
  return "{\"product_name\": " + text(author->product_name) + ", \"product_version\": " +
         text(author->product_version) + ", \"publisher\": " + text(author->company) +
         ", \"copyright\": " + text(author->copyright) + ", \"icon_sizes\": " +
         (author->icon_sizes.empty() ? std::string("null") : text(author->icon_sizes)) + "}";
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
