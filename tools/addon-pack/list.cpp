// `addon-pack list`: the trailer's fields, the certificate table of a signed installer, and
// every entry with its sizes.
#include <iomanip>
#include <string>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/package_file.h"

namespace addon::pack {

int RunList(const Args& args, std::ostream& out) {
  const ParsedArgs parsed = ParseArgs(args, {"codepage"});
  RequirePositional(parsed, 1, "the package file");
  const NameEncoding encoding(ParseCodePage(parsed.Optional("codepage")));
  const PackageFile file(PathFromText(parsed.positional[0]));
  const PackageListing listing = ListPackage(file.package());

  const PackageTrailer& t = listing.trailer;
  out << "Name:       " << encoding.Shown(t.Name) << "\n"
      << "Version:    " << encoding.Shown(t.Version) << "\n"
      << "Kind:       " << encoding.Shown(t.Kind) << "\n"
      << "Folder:     " << encoding.Shown(t.Folder) << "\n"
      << "DataOffset: " << t.DataOffset << "\n";
  if (file.table()) out << "Signed:     " << DescribeTable(*file.table()) << "\n";
  out << "Entries:    " << listing.entries.size() << "\n"
      << std::setw(12) << "compressed" << std::setw(12) << "inflated"
      << "  name\n";
  for (const EntryInfo& e : listing.entries) {
    out << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  "
        << encoding.Shown(e.EntryName) << "\n";
  }
  return kExitOk;
}

}  // namespace addon::pack
