// A package as `addon-pack verify` judges it, for tests: ReviewPackage without a code page
// and its verdict, as verify runs them on the package in front of a file's stub.
#pragma once

#include <optional>
#include <string>

#include "package/byte_io.h"
#include "package/package_reader.h"

namespace addon::test {

// The first error of verify's verdict on `package`; nullopt when it accepts it.
std::optional<std::string> VerifyError(const ByteSource& package);

// The listing of a package verify accepts, for tests that read back what was packed.
// Throws std::runtime_error with the verdict's first error when verify refuses it.
PackageListing VerifiedListing(const ByteSource& package);

}  // namespace addon::test
