// `addon-pack verify`: holds a package to every rule the installer relies on; in a signed
// installer, the package in front of the certificate table. Names the stub it was built on.
#include <string>

#include "package/file_io.h"
#include "package/message_text.h"
#include "package/names.h"
#include "package/package_reader.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/stub_provenance.h"

namespace addon::pack {

int RunVerify(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{});
  const Verbosity verbosity = VerbosityOf(parsed);
  RequirePositional(parsed, 1, "the package file");
  const std::string& path = parsed.positional[0];
  const PackageFile file(PathFromText(path));
  const PackageCheck check = CheckPackage(file.package());
  if (check.problem) {
    err << "addon-pack: " << QuotedForMessage(path) << ": " << check.problem->what << " (at offset "
        << check.problem->offset << ")\n";
    return kExitFailed;
  }
  if (verbosity != Verbosity::kQuiet) {
    out << "OK: " << check.listing.entries.size() << " entries";
    if (file.table()) out << "; signed, " << DescribeTable(*file.table());
    const auto data_offset = static_cast<std::uint64_t>(check.listing.trailer.DataOffset);
    out << "\nStub: " << DescribeStubLine(DescribeStub(file, data_offset)) << "\n";
  }
  return kExitOk;
}

}  // namespace addon::pack
