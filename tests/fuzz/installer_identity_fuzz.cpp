// Fuzz target: an installer's identity read from any bytes, as list and verify read the stub
// part of any file, and written into any bytes that pass for a stub. Reading never fails
// but with nullopt (ReadResources: std::runtime_error); a stub taken back out is shorter
// than the image it came out of. Where WriteIdentity takes the input for a stub, the result
// reads back the identity written, and taking it back out gives the input byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "packing/installer_identity.h"
#include "packing/resource_tree.h"
#include "tests/fuzz/fuzz_check.h"

namespace addon {
namespace {

void CheckReading(std::span<const std::uint8_t> input) {
  try {
    for (const Resource& r : ReadResources(input)) {
      FUZZ_CHECK(r.data.size() <= input.size(), "a resource of " + std::to_string(r.data.size()) + " bytes");
    }
  } catch (const std::runtime_error&) {
    // damaged: what list and verify then read as no identity
  }
  ReadIdentity(input);
  if (const auto stub = WithoutIdentity(input)) {
    FUZZ_CHECK(stub->size() < input.size(), "a stub of " + std::to_string(stub->size()) + " bytes");
  }
}

void CheckWriting(std::span<const std::uint8_t> input) {
  InstallerIdentity identity;
  identity.product_name = u"clip saver";
  identity.product_version = u"1.2";
  identity.company = u"Varnek";
  identity.file_version = {1, 2, 0, 0};
  std::vector<std::uint8_t> image;
  try {
    image = WriteIdentity(input, identity);
  } catch (const std::runtime_error&) {
    return;  // no stub it can rewrite
  } catch (const std::invalid_argument&) {
    return;  // two resources of one type, name and language
  }
  const auto read = ReadIdentity(image);
  FUZZ_CHECK(read && read->product_name == "clip saver" && read->company == "Varnek", "identity not read back");
  const auto stub = WithoutIdentity(image);
  FUZZ_CHECK(stub && std::equal(stub->begin(), stub->end(), input.begin(), input.end()),
             "the stub does not come back out");
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  addon::CheckReading(input);
  addon::CheckWriting(input);
  return 0;
}
