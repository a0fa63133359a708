// `addon-pack list`: the trailer's fields, the stub the installer was built on, the
// certificate table of a signed installer, and every entry with its sizes, as text or JSON;
// of a damaged installer every entry that can be read, the damage marked where it is.
#include <iomanip>
#include <optional>
#include <string>
#include <string_view>

#include "package/code_page.h"
#include "package/file_io.h"
#include "package/package_review.h"
#include "package/pe_signature.h"
#include "text/text.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/json_text.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/options.h"
#include "text/message_text.h"
#include "tools/addon-pack/package_file.h"
#include "tools/addon-pack/stub_provenance.h"

namespace addon::pack {
namespace {

// A message's characters, for a JSON string: it is UTF-8 already.
std::u32string Characters(const std::string& utf8) {
  return DecodeUtf8(utf8).value_or(U"?");
}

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

// A damage as JSON: {"what": ..., "offset": N}, the words verify uses; null for none.
std::string JsonDamage(const std::optional<VerifyProblem>& damage) {
  if (!damage) return "null";
  return "{\"what\": " + JsonString(Characters(damage->what)) + ", \"offset\": " + std::to_string(damage->offset) + "}";
}

void PrintJson(const PackageCheck& check, const std::vector<Finding>& findings,
               const StubProvenance& stub, bool signed_file, const NameEncoding& encoding,
               std::ostream& out) {
  const PackageListing& listing = check.listing;
  const PackageTrailer& t = listing.trailer;
  const std::optional<unsigned> code_page = encoding.code_page();
  out << "{\n  " << JsonText("name", t.Name, encoding) << ",\n  "
      << JsonText("version", t.Version, encoding) << ",\n  "
      << JsonText("kind", t.Kind, encoding) << ",\n  " << JsonText("folder", t.Folder, encoding)
      << ",\n  \"codepage\": " << (code_page ? std::to_string(*code_page) : "null")
      << ",\n  \"data_offset\": " << t.DataOffset << ",\n  \"stub\": {\"sha256\": \"" << stub.sha256
      << "\", \"version\": " << (stub.version ? "\"" + *stub.version + "\"" : std::string("null"))
      << ", \"shipped\": " << (stub.shipped ? "true" : "false") << ", \"identity\": " << AuthorJson(stub.author)
      << "}"
      << ",\n  \"certificate_table\": " << (signed_file ? "true" : "false")
      << ",\n  \"damaged\": " << (check.problem ? "true" : "false")
      << ",\n  \"read_stopped\": " << JsonDamage(check.stop)
      << ",\n  \"entries\": [";
  const char* separator = "\n";
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const EntryInfo& e = listing.entries[i];
    out << separator << "    {" << JsonText("name", e.EntryName, encoding)
        << ", \"compressed_size\": " << e.EntrySize
        << ", \"inflated_size\": " << (e.damage ? std::string("null") : std::to_string(e.InflatedSize))
        << ", \"offset\": " << e.Offset;
    if (e.damage) out << ", \"damage\": " << JsonDamage(e.damage);
    if (const auto refused = RefusalOf(findings, i)) out << ", \"refused\": " << JsonString(Characters(*refused));
    out << "}";
    separator = ",\n";
  }
  out << "\n  ]\n}\n";
}

std::uint64_t CompressedSize(const PackageListing& listing) {
  std::uint64_t total = 0;
  for (const EntryInfo& e : listing.entries) total += static_cast<std::uint64_t>(e.EntrySize);
  return total;
}

std::string DamageMark(const VerifyProblem& damage, const std::string& more = "") {
  return "[damaged: " + LayoutProblemText(damage) + more + "]";
}

void PrintText(const PackageCheck& check, const std::vector<Finding>& findings,
               const StubProvenance& stub,
               const std::optional<CertificateTable>& table, bool offsets,
               const NameEncoding& encoding, std::ostream& out) {
  const PackageListing& listing = check.listing;
  const PackageTrailer& t = listing.trailer;
  out << "Name:       " << encoding.Shown(t.Name) << "\n"
      << "Version:    " << encoding.Shown(t.Version) << "\n"
      << "Kind:       " << encoding.Shown(t.Kind) << "\n"
      << "Folder:     " << encoding.Shown(t.Folder) << "\n"
      << "DataOffset: " << t.DataOffset << "\n"
      << "Stub:       " << DescribeStubLine(stub) << "\n";
  if (stub.author) out << "Identity:   " << DescribeAuthorLine(*stub.author) << "\n";
  if (table) out << "Signed:     " << DescribeTable(*table) << "\n";
  if (check.problem) {
    out << "Entries:    " << listing.entries.size() << (check.stop ? " read" : "")
        << ", of a damaged package: the damage is marked where it is\n";
  } else {
    out << "Entries:    " << listing.entries.size() << ", " << SizeAndBytes(InstalledSize(listing))
        << " installed, " << SizeAndBytes(CompressedSize(listing)) << " compressed\n";
  }
  if (offsets) out << std::setw(12) << "offset";
  out << std::setw(12) << "compressed" << std::setw(12) << "inflated"
      << "  name\n";
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const EntryInfo& e = listing.entries[i];
    if (offsets) out << std::setw(12) << e.Offset;
    out << std::setw(12) << e.EntrySize << std::setw(12) << (e.damage ? "?" : std::to_string(e.InflatedSize))
        << "  " << encoding.Shown(e.EntryName);
    if (e.damage) out << "  " << DamageMark(*e.damage);
    if (const auto refused = RefusalOf(findings, i)) out << "  [refused: " << *refused << "]";
    out << "\n";
  }
  // Where the reading ended, in the place of the entries that could not be read.
  if (check.stop) {
    out << std::string(offsets ? 36 : 24, ' ') << "  " << DamageMark(*check.stop, "; nothing after it can be read")
        << "\n";
  }
}

// The listing of every entry, a refused one included, so a suspect installer can be
// inspected; of a damaged one, what can be read. Without a trailer there is nothing to
// list: the error names the file.
PackageReview ReadListing(const PackageFile& file, const std::string& path, const NameDecoding& decoding) {
  PackageReview review = ReviewPackage(file.package(), decoding);
  if (!review.check.trailer_read) {
    throw std::runtime_error(QuotedForMessage(path) + ": " + LayoutProblemText(*review.check.problem));
  }
  return review;
}

}  // namespace

int RunList(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{{"codepage"}, {}, {"json"}});
  const Verbosity verbosity = VerbosityOf(parsed);
  RequirePositional(parsed, 1, "the package file");
  const NameEncoding encoding(ParseCodePage(parsed.Optional("codepage")));
  const PackageFile file(PathFromText(parsed.positional[0]));
  const PackageReview review = ReadListing(file, parsed.positional[0], encoding);
  const PackageCheck& check = review.check;
  const PackageListing& listing = check.listing;
  const std::vector<Finding>& findings = review.names;
  const StubProvenance stub = DescribeStub(file, static_cast<std::uint64_t>(listing.trailer.DataOffset));
  if (parsed.Flag("json")) {
    PrintJson(check, findings, stub, file.table().has_value(), encoding, out);
  } else {
    PrintText(check, findings, stub, file.table(), verbosity == Verbosity::kVerbose, encoding, out);
  }
  if (const auto warning = TableWarning(file); warning && verbosity != Verbosity::kQuiet)
    err << "addon-pack: " << QuotedForMessage(parsed.positional[0]) << ": warning: " << *warning << "\n";
  // The first damage, in verify's words: where the installer fails.
  if (check.problem) {
    err << "addon-pack: " << QuotedForMessage(parsed.positional[0]) << ": "
        << LayoutProblemText(*check.problem) << "\n";
  }
  if (!HasErrors(findings)) return check.problem ? kExitFailed : kExitOk;
  err << "addon-pack: " << QuotedForMessage(parsed.positional[0])
      << ": the installer would not install this package (see the refused names)\n";
  return kExitFailed;
}

}  // namespace addon::pack
