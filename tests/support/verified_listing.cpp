// VerifyError and VerifiedListing: the review's verdict, then its listing.
#include "tests/support/verified_listing.h"

#include <stdexcept>

#include "package/package_review.h"

namespace addon::test {
namespace {

// Reviews a package with a default NameDecoding and reduces the verdict to its first finding
// marked as an error; other findings are passed over, so a package that has just those counts as
// accepted.
std::optional<std::string> FirstError(const PackageReview& review) {
  for (const Finding& f : review.Verdict()) {
    if (f.error) return f.what;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> VerifyError(const ByteSource& package) {
  return FirstError(ReviewPackage(package, NameDecoding()));
}

PackageListing VerifiedListing(const ByteSource& package) {
  PackageReview review = ReviewPackage(package, NameDecoding());
  if (const auto error = FirstError(review)) throw std::runtime_error(*error);
  return std::move(review.check.listing);
}

}  // namespace addon::test
