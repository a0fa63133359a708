// The installer's rules for names, as findings; and the shape of a certificate table.
#include "tools/addon-pack/package_review.h"

#include <map>
#include <set>

#include "package/byte_io.h"
#include "package/message_text.h"
#include "package/names.h"

namespace addon::pack {
namespace {

// Judges a package's Folder and entry names by the installer's rules, and a certificate table by
// the layout of its entries. ReviewNames goes over the names twice: the first pass gathers the
// folders they need, the second tests each name against those folders and the files accepted
// before it, both keyed as Windows compares names. HasErrors and RefusalOf query the findings it
// returns. The table check stands apart and shares no state with them.
std::string Label(std::size_t index, const std::string& name, const NameEncoding& encoding) {
  return "entry " + std::to_string(index + 1) + " " + QuotedForMessage(encoding.Shown(name));
}

// The installer makes folders only at '\': a '/' reaches Windows inside one level, whose
// folder was never made.
constexpr const char* kSlash =
    "holds a '/', which the installer does not take for a folder level (it makes folders only at '\\')";

std::optional<std::string> NameProblem(const std::string& name) {
  // The general rule speaks first, so a name that breaks both rules gets only that message.
  if (auto problem = EntryNameProblem(name)) return problem;
  if (name.find('/') != std::string::npos) return kSlash;
  return std::nullopt;
}

std::optional<std::string> FolderTextProblem(const std::string& folder) {
  if (auto problem = FolderProblem(folder)) return problem;
  if (folder.find('/') != std::string::npos) return kSlash;
  return std::nullopt;
}

// How Windows compares the name; bytes the code page does not read (the installer refuses
// those names on its own) are compared as they are.
std::u32string Key(const std::string& name, const NameEncoding& encoding) {
  try {
    return encoding.CaseKey(name);
  } catch (const std::exception&) {
    std::u32string bytes;
    // Through unsigned char, so that a byte such as 0xE9 stays 0xE9 where char is signed, instead
    // of widening to 0xFFFFFFE9.
    for (const char c : name) bytes += static_cast<unsigned char>(c);
    return bytes;
  }
}

}  // namespace

// Findings come out with the Folder's first, then in the order of the names, with at most one per
// name. A name with an error is not recorded as a file, so later names are not compared with it.
std::vector<Finding> ReviewNames(const std::string& folder, const std::vector<std::string>& names,
                                 const NameEncoding& encoding) {
  std::vector<Finding> findings;
  if (const auto problem = FolderTextProblem(folder))
    findings.push_back({true, std::nullopt, "Folder " + QuotedForMessage(encoding.Shown(folder)) + " " + *problem});
  // Folders the installer makes for each name, as Windows compares them.
  std::map<std::u32string, std::size_t> folders;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // "a\b\c.txt" yields "a" and "a\b"; the last level is no folder. emplace keeps the first
    // index, so a message names the earliest entry that needs the folder.
    for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
      folders.emplace(Key(name.substr(0, at), encoding), i);
  }
  std::map<std::u32string, std::size_t> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string label = Label(i, names[i], encoding);
    if (const auto problem = NameProblem(names[i])) {
      findings.push_back({true, i, label + ": name " + *problem});
      continue;
    }
    const std::u32string key = Key(names[i], encoding);
    // The folders of the whole list are known by now, so a clash shows whether the file comes
    // before or after the entry that needs the folder.
    if (const auto folder_of = folders.find(key); folder_of != folders.end()) {
      findings.push_back({true, i, label + " is a file, and " +
                                       Label(folder_of->second, names[folder_of->second], encoding) +
                                       " needs a folder of that name"});
      continue;
    }
    // The first holder of a key stays, so a third entry of the same name is reported against the
    // first, not the second.
    const auto [first, fresh] = files.emplace(key, i);
    if (!fresh) {
      findings.push_back({false, i, Label(first->second, names[first->second], encoding) + " and " +
                                        label + " name one file on Windows: the later replaces the earlier"});
    }
  }
  return findings;
}

bool HasErrors(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.error) return true;
  }
  return false;
}

std::optional<std::string> RefusalOf(const std::vector<Finding>& findings, std::size_t index) {
  for (const Finding& f : findings) {
    // A finding about the Folder has no entry and so equals no index: it counts in HasErrors but
    // is not returned here.
    if (f.error && f.entry == index) return f.what;
  }
  return std::nullopt;
}

std::optional<std::string> CertificateTableProblem(const ByteSource& file, const CertificateTable& table) {
  std::uint64_t at = 0;
  std::size_t number = 0;
  while (at < table.size) {
    ++number;
    const std::string entry = "its entry " + std::to_string(number) + " (at offset " +
                              std::to_string(table.offset + at) + ")";
    // The loop condition keeps the subtraction from wrapping, and the check keeps the 8-byte
    // header read inside the table.
    if (table.size - at < 8) return entry + " is cut short";
    std::uint8_t header[8];
    file.ReadAt(table.offset + at, header);
    // Made unsigned, a length with its top bit set is a huge number that the bound below refuses,
    // not a negative one.
    const auto length = static_cast<std::uint32_t>(LoadInt32Le(std::span<const std::uint8_t, 4>(header, 4)));
    const unsigned revision = header[4] | header[5] << 8, type = header[6] | header[7] << 8;
    // The length counts the header too. Refusing less than 8 also keeps the loop moving: a length
    // of 0 would leave the offset where it is.
    if (length < 8 || length > table.size - at)
      return entry + " claims " + std::to_string(length) + " bytes, of " + std::to_string(table.size - at) + " left";
    if (revision != 0x0100 && revision != 0x0200) return entry + " has an unknown revision";
    if (type < 1 || type > 4) return entry + " has an unknown certificate type";
    // Rounds up to the next multiple of 8: 13 gives 20 / 8 * 8 = 16. Widened first, since adding 7
    // to a length near 2^32 would wrap. Where the table ends without padding, the offset passes
    // its size and the loop ends.
    at += (static_cast<std::uint64_t>(length) + 7) / 8 * 8;
  }
  return std::nullopt;
}

}  // namespace addon::pack
