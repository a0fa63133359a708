// `addon-pack list`: the trailer's fields and every entry with its sizes.
#include <iomanip>
#include <string>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {

int RunList(const Args& args, std::ostream& out) {
  const ParsedArgs parsed = ParseArgs(args, {});
  RequirePositional(parsed, 1, "the package file");
  const FileSource file(parsed.positional[0]);
  const PackageListing listing = ListPackage(file);

  const PackageTrailer& t = listing.trailer;
  out << "Name:       " << t.Name << "\n"
      << "Version:    " << t.Version << "\n"
      << "Kind:       " << t.Kind << "\n"
      << "Folder:     " << t.Folder << "\n"
      << "DataOffset: " << t.DataOffset << "\n"
      << "Entries:    " << listing.entries.size() << "\n"
      << std::setw(12) << "compressed" << std::setw(12) << "inflated"
      << "  name\n";
  for (const EntryInfo& e : listing.entries) {
    out << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  " << e.EntryName
        << "\n";
  }
  return kExitOk;
}

}  // namespace addon::pack
