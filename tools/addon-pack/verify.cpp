// `addon-pack verify`: holds a package to every rule the installer relies on; in a signed
// installer, the package in front of the certificate table. Names the stub it was built on.
#include <string>

#include "package/file_io.h"
#include "package/message_text.h"
#include "package/names.h"
#include "package/package_reader.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/package_review.h"
#include "tools/addon-pack/stub_provenance.h"

namespace addon::pack {
namespace {

struct Verdict {
  std::vector<Finding> findings;
  std::size_t entries = 0;
  std::uint64_t inflated = 0;  // the entries' size once installed
  std::uint64_t data_offset = 0;
};

// Everything the installer will do with the file, as findings; nullopt-free: a layout
// problem is one error, after which nothing more can be read.
Verdict Judge(const PackageFile& file, const NameEncoding& encoding) {
  Verdict verdict;
  if (!IsPeFile(file.whole())) {
    verdict.findings.push_back({true, std::nullopt, "not a Windows program (no PE header at its front)"});
  }
  const PackageCheck check = CheckPackage(file.package(), WalkRules::kVerifyLayout);
  if (check.problem) {
    verdict.findings.push_back({true, std::nullopt, LayoutProblemText(check.problem->what, check.problem->offset)});
    return verdict;
  }
  std::vector<std::string> names;
  for (const EntryInfo& e : check.listing.entries) names.push_back(e.EntryName);
  for (Finding& f : ReviewNames(check.listing.trailer.Folder, names, encoding)) verdict.findings.push_back(std::move(f));
  if (const auto warning = TableWarning(file)) verdict.findings.push_back({false, std::nullopt, *warning});
  verdict.entries = names.size();
  verdict.inflated = InstalledSize(check.listing);
  verdict.data_offset = static_cast<std::uint64_t>(check.listing.trailer.DataOffset);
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
