// `addon-pack list`: the trailer's fields and every entry with its sizes, as text or JSON.
#include <iomanip>
#include <string>
#include <string_view>

#include "package/file_io.h"
#include "package/package_reader.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"

namespace addon::pack {
namespace {

// A JSON string. Package texts are 8-bit text of a Windows code page; bytes 0x80-0xFF are
// written as U+0080-U+00FF, so every byte comes back as itself.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

void PrintJson(const PackageListing& listing, bool signed_file, std::ostream& out) {
  const PackageTrailer& t = listing.trailer;
  out << "{\n  \"name\": " << JsonString(t.Name) << ",\n  \"version\": " << JsonString(t.Version)
      << ",\n  \"kind\": " << JsonString(t.Kind) << ",\n  \"folder\": " << JsonString(t.Folder)
      << ",\n  \"data_offset\": " << t.DataOffset
      << ",\n  \"certificate_table\": " << (signed_file ? "true" : "false")
      << ",\n  \"entries\": [";
  const char* separator = "\n";
  for (const EntryInfo& e : listing.entries) {
    out << separator << "    {\"name\": " << JsonString(e.EntryName)
        << ", \"compressed_size\": " << e.EntrySize << ", \"inflated_size\": " << e.InflatedSize
        << ", \"offset\": " << e.Offset << "}";
    separator = ",\n";
  }
  out << "\n  ]\n}\n";
}

void PrintText(const PackageListing& listing, bool offsets, std::ostream& out) {
  const PackageTrailer& t = listing.trailer;
  out << "Name:       " << t.Name << "\n"
      << "Version:    " << t.Version << "\n"
      << "Kind:       " << t.Kind << "\n"
      << "Folder:     " << t.Folder << "\n"
      << "DataOffset: " << t.DataOffset << "\n"
      << "Entries:    " << listing.entries.size() << "\n";
  if (offsets) out << std::setw(12) << "offset";
  out << std::setw(12) << "compressed" << std::setw(12) << "inflated"
      << "  name\n";
  for (const EntryInfo& e : listing.entries) {
    if (offsets) out << std::setw(12) << e.Offset;
    out << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  " << e.EntryName
        << "\n";
  }
}

}  // namespace

int RunList(const Args& args, std::ostream& out, std::ostream&) {
  const ParsedArgs parsed = ParseArgs(args, OptionSpec{{}, {}, {"json"}});
  const Verbosity verbosity = VerbosityOf(parsed);
  RequirePositional(parsed, 1, "the package file");
  const FileSource file(parsed.positional[0]);
  // A signed installer: the package ends where the signature's table begins.
  const PackageListing listing = ListPackage(SourcePrefix(file, FindPackageEnd(file)));
  if (parsed.Flag("json")) {
    PrintJson(listing, FindCertificateTable(file).has_value(), out);
  } else {
    PrintText(listing, verbosity == Verbosity::kVerbose, out);
  }
  return kExitOk;
}

}  // namespace addon::pack
