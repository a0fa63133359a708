// `addon-pack verify`: holds a package to every rule the installer relies on; in a signed
// installer, the package in front of the certificate table. Names the stub it was built on.
#include <string>

#include "package/file_io.h"
#include "text/message_text.h"
#include "package/package_review.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/stub_provenance.h"

namespace addon::pack {
namespace {

struct Verdict {
  std::vector<Finding> findings;
  std::size_t entries = 0;
  std::uint64_t inflated = 0;  // the entries' size once installed
  std::uint64_t data_offset = 0;
};

// Everything the installer will do with the file, as findings: the package's verdict
// (ReviewPackage) between what is true of the file around it.
Verdict Judge(const PackageFile& file, const NameDecoding& decoding) {
  Verdict verdict;
  if (!IsPeFile(file.whole())) {
    verdict.findings.push_back({true, std::nullopt, "not a Windows program (no PE header at its front)",
                                 FindingKind::kFile});
  }
  const PackageReview review = ReviewPackage(file.package(), decoding);
  for (Finding& f : review.Verdict()) verdict.findings.push_back(std::move(f));
  if (review.check.problem) return verdict;
  if (const auto warning = TableWarning(file)) verdict.findings.push_back({false, std::nullopt, *warning, FindingKind::kFile});
  verdict.entries = review.check.listing.entries.size();
  verdict.inflated = InstalledSize(review.check.listing);
  verdict.data_offset = static_cast<std::uint64_t>(review.check.listing.trailer.DataOffset);
  return verdict;
}

}  // namespace

int RunVerify(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{{"codepage"}, {}, {"warnings-as-errors"}});
  const Verbosity verbosity = VerbosityOf(parsed);
  RequirePositional(parsed, 1, "the package file");
  const NameEncoding encoding(ParseCodePage(parsed.Optional("codepage")));
  const std::string& path = parsed.positional[0];
  const PackageFile file(PathFromText(path));
  const Verdict verdict = Judge(file, encoding);
  std::size_t warnings = 0;
  for (const Finding& f : verdict.findings) {
    warnings += f.error ? 0 : 1;
    if (f.error || verbosity != Verbosity::kQuiet)
      err << "addon-pack: " << QuotedForMessage(path) << ": " << (f.error ? "" : "warning: ") << f.what << "\n";
  }
  if (HasErrors(verdict.findings)) return kExitFailed;
  if (verbosity != Verbosity::kQuiet) {
    out << "OK: " << Counted(verdict.entries, "entry", "entries") << ", " << SizeAndBytes(verdict.inflated)
        << " installed";
    if (file.table()) out << "; " << DescribeTable(*file.table());
    const StubProvenance stub = DescribeStub(file, verdict.data_offset);
    out << "\nStub: " << DescribeStubLine(stub) << "\n";
    if (stub.author) out << "Identity: " << DescribeAuthorLine(*stub.author) << "\n";
  }
  return warnings > 0 && parsed.Flag("warnings-as-errors") ? kExitFailed : kExitOk;
}

}  // namespace addon::pack
