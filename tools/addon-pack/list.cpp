// `addon-pack list`: the trailer's fields, the stub the installer was built on, the
// certificate table of a signed installer, and every entry with its sizes, as text or JSON.
#include <iomanip>
#include <optional>
#include <string>
#include <string_view>

#include "package/code_page.h"
#include "package/file_io.h"
#include "package/package_reader.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/json_text.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/stub_provenance.h"

namespace addon::pack {
namespace {

// One text of the package as JSON members: "key" with its characters and, for a text that
// is not ASCII, "key_hex" with its exact bytes. A text the code page does not decode (or
// any such text without --codepage) gives each byte as the character of its value.
std::string JsonText(const char* key, std::string_view text, const NameEncoding& encoding) {
  std::u32string characters;
  if (const auto decoded = encoding.Decoded(text)) {
    characters = *decoded;
  } else {
    for (const char c : text) characters += static_cast<unsigned char>(c);
  }
  std::string json = "\"" + std::string(key) + "\": " + JsonString(characters);
  if (!IsAscii(text)) json += ", \"" + std::string(key) + "_hex\": \"" + HexBytes(text) + "\"";
  return json;
}

void PrintJson(const PackageListing& listing, const StubProvenance& stub, bool signed_file,
               const NameEncoding& encoding, std::ostream& out) {
  const PackageTrailer& t = listing.trailer;
  const std::optional<unsigned> code_page = encoding.code_page();
  out << "{\n  " << JsonText("name", t.Name, encoding) << ",\n  "
      << JsonText("version", t.Version, encoding) << ",\n  "
      << JsonText("kind", t.Kind, encoding) << ",\n  " << JsonText("folder", t.Folder, encoding)
      << ",\n  \"codepage\": " << (code_page ? std::to_string(*code_page) : "null")
      << ",\n  \"data_offset\": " << t.DataOffset << ",\n  \"stub\": {\"sha256\": \"" << stub.sha256
      << "\", \"version\": " << (stub.version ? "\"" + *stub.version + "\"" : std::string("null"))
      << ", \"shipped\": " << (stub.shipped ? "true" : "false") << "}"
      << ",\n  \"certificate_table\": " << (signed_file ? "true" : "false")
      << ",\n  \"entries\": [";
  const char* separator = "\n";
  for (const EntryInfo& e : listing.entries) {
    out << separator << "    {" << JsonText("name", e.EntryName, encoding)
        << ", \"compressed_size\": " << e.EntrySize << ", \"inflated_size\": " << e.InflatedSize
        << ", \"offset\": " << e.Offset << "}";
    separator = ",\n";
  }
  out << "\n  ]\n}\n";
}

void PrintText(const PackageListing& listing, const StubProvenance& stub,
               const std::optional<CertificateTable>& table, bool offsets,
               const NameEncoding& encoding, std::ostream& out) {
  const PackageTrailer& t = listing.trailer;
  out << "Name:       " << encoding.Shown(t.Name) << "\n"
      << "Version:    " << encoding.Shown(t.Version) << "\n"
      << "Kind:       " << encoding.Shown(t.Kind) << "\n"
      << "Folder:     " << encoding.Shown(t.Folder) << "\n"
      << "DataOffset: " << t.DataOffset << "\n"
      << "Stub:       " << DescribeStubLine(stub) << "\n";
  if (table) out << "Signed:     " << DescribeTable(*table) << "\n";
  out << "Entries:    " << listing.entries.size() << "\n";
  if (offsets) out << std::setw(12) << "offset";
  out << std::setw(12) << "compressed" << std::setw(12) << "inflated"
      << "  name\n";
  for (const EntryInfo& e : listing.entries) {
    if (offsets) out << std::setw(12) << e.Offset;
    out << std::setw(12) << e.EntrySize << std::setw(12) << e.InflatedSize << "  "
        << encoding.Shown(e.EntryName) << "\n";
  }
}

}  // namespace

int RunList(const Args& args, std::ostream& out, std::ostream&) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{{"codepage"}, {}, {"json"}});
  const Verbosity verbosity = VerbosityOf(parsed);
  RequirePositional(parsed, 1, "the package file");
  const NameEncoding encoding(ParseCodePage(parsed.Optional("codepage")));
  const PackageFile file(PathFromText(parsed.positional[0]));
  const PackageListing listing = ListPackage(file.package());
  const StubProvenance stub = DescribeStub(file, static_cast<std::uint64_t>(listing.trailer.DataOffset));
  if (parsed.Flag("json")) {
    PrintJson(listing, stub, file.table().has_value(), encoding, out);
  } else {
    PrintText(listing, stub, file.table(), verbosity == Verbosity::kVerbose, encoding, out);
  }
  return kExitOk;
}

}  // namespace addon::pack
