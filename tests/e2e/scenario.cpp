// Scenario folders, registry seeding and package building for the end-to-end tests.
#include "scenario.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/package_builder.h"

namespace e2e {
namespace fs = std::filesystem;
namespace {

// Puts a backslash before each backslash and quote, so C:\a is written as C:\\a. Value names and
// string data both go through here; line breaks are not escaped.
std::string RegEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// An absent optional gives no text at all, while an empty string still writes the key's header and
// so names a key without values.
std::string KeyBlock(const std::string& key, const std::optional<std::string>& values) {
  return values ? "[" + key + "]\r\n" + *values + "\r\n\r\n" : std::string();
}

}  // namespace

// The executable is read on the first call and kept for the whole process. Callers share that one
// object, so they copy it before appending.
const Bytes& InstallerStub() {
  static const Bytes stub = addon::test::ReadFileBytes(ADDON_INSTALLER_EXE);
  return stub;
}

std::string RegString(const std::string& name, const std::string& value) {
  return "\"" + RegEscape(name) + "\"=\"" + RegEscape(value) + "\"";
}

std::string RegHexValue(const std::string& name, int type, const std::string& bytes) {
  std::string hex;
  char buf[4];
  // The added zero terminates the stored string and also means there is always a last comma to
  // drop: "ab" with type 2 gives hex(2):61,62,00. Unsigned char keeps bytes from 0x80 up at two
  // digits, which is what buf has room for.
  for (unsigned char c : bytes + '\0') {
    std::snprintf(buf, sizeof buf, "%02x,", c);
    hex += buf;
  }
  hex.pop_back();
  return "\"" + RegEscape(name) + "\"=hex(" + std::to_string(type) + "):" + hex;
}

// REGEDIT4 files hold REG_EXPAND_SZ data in the ANSI code page; reg converts it.
std::string RegExpandString(const std::string& name, const std::string& value) { return RegHexValue(name, 2, value); }

// The name picks the folder, and Reset empties it, so two scenarios alive at once need different
// names.
Scenario::Scenario(const std::string& name) {
  dir = fs::path(ADDON_E2E_WORK) / name;
  docs = dir / "docs";
  host = dir / "host";
  cwd = dir / "cwd";
  exe = dir / "bin" / "Addons_install.exe";
  Reset();
}

// The installer goes with the rest, so WriteInstaller or WritePackage has to come again before the
// next Run.
void Scenario::Reset() const {
  fs::remove_all(dir);
  for (const auto& d : {docs, host, cwd, exe.parent_path()}) fs::create_directories(d);
}

RegistrySeed Scenario::DefaultRegistry() const {
  RegistrySeed seed;
  // The path ends in a backslash, which RegString doubles; a single one would escape the closing
  // quote of the .reg string.
  seed.machine = RegString("InstallLocation", WindowsPath(host) + "\\");
  seed.personal = RegString("Personal", WindowsPath(docs));
  return seed;
}

void Scenario::Seed(const RegistrySeed& seed) const {
  const std::string machine = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey;
  // Skips the leading "SOFTWARE\" of kUninstallKey, since Wow6432Node sits between it and the
  // rest. The constant must keep that prefix.
  const std::string machine32 = std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\") +
                                (kUninstallKey + std::string("SOFTWARE\\").size());
  const std::string user = std::string("HKEY_CURRENT_USER\\") + kUninstallKey;
  std::string text = KeyBlock(machine, seed.machine) + KeyBlock(machine32, seed.machine32) +
                     KeyBlock(user, seed.user);
  // This key holds other shell folders too, so only its Personal value is touched: "Personal"=-
  // deletes that value and leaves the key.
  text += "[HKEY_CURRENT_USER\\" + std::string(kShellFoldersKey) + "]\r\n" +
          seed.personal.value_or("\"Personal\"=-") + "\r\n\r\n";
  // All three uninstall keys are passed, also those for which the text has no block.
  ImportRegistry({machine, machine32, user}, text, dir);
}

void Scenario::WriteInstaller(const Bytes& tail) const {
  Bytes whole = InstallerStub();
  addon::test::Append(whole, tail);
  addon::test::WriteFileBytes(exe, whole);
}

void Scenario::WritePackage(const Files& files, const addon::PackageTrailer& trailer) const {
  addon::test::WriteFileBytes(exe, addon::BuildPackage(InstallerStub(), trailer, files));
}

RunResult Scenario::Run(const std::string& locale) const { return RunUnderWine(exe, cwd, 60, locale); }

// Each search resumes behind the inserted path, so a path is not scanned again for the placeholder
// it replaced.
std::string Scenario::Named(std::string text) const {
  for (const auto& [placeholder, path] : {std::pair<std::string, std::string>{"<root>", WindowsPath(AddonRoot())},
                                          {"<host>", WindowsPath(host)},
                                          {"<installer>", "\"" + WindowsPath(exe) + "\""}}) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + path.size()))
      text.replace(at, placeholder.size(), path);
  }
  return text;
}

// Folders get a trailing slash and empty content, which tells "a/" from an empty file "a". A
// missing root gives an empty map.
std::map<std::string, std::string> Scenario::Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Lexically: a folder link below `root` is listed where it is, not where it leads.
    const std::string rel = e.path().lexically_relative(root).generic_string();
    if (e.is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = addon::test::ReadFileText(e.path());
    }
  }
  return tree;
}

// The slash ending root_rel keeps a sibling such as "addons2/" in the result while the root's own
// entry drops out. Drive tops are listed by name only, under keys like "/|tmp", so a change deeper
// inside one of those folders does not show.
std::map<std::string, std::string> Scenario::Outside() const {
  std::map<std::string, std::string> out;
  const std::string root_rel = fs::relative(AddonRoot(), dir).generic_string() + "/";
  for (const auto& [path, content] : Tree(dir)) {
    if (path.starts_with(root_rel) || path.starts_with("bin/") || path.ends_with(".trace") || path.ends_with(".pid") ||
        path == "seed.reg")
      continue;
    out[path] = content;
  }
  // The tops of the drives: Z: is the Linux root, C: the prefix's drive_c.
  for (const fs::path& top : {fs::path("/"), Prefix() / "drive_c"})
    for (const auto& e : fs::directory_iterator(top)) out[top.string() + "|" + e.path().filename().string()] = "";
  return out;
}

// Only the two folder entries are dropped; a stray file inside either one is still reported.
std::map<std::string, std::string> Scenario::OutsideBesidesRootParents() const {
  auto out = Outside();
  for (const char* parent : {"docs/Varnek/", "docs/Varnek/Orvalin/"}) out.erase(parent);
  return out;
}

// Directory order is unspecified, so if several users have the file, which one is returned is not
// fixed.
fs::path InShellDocuments(const std::string& relative) {
  for (const auto& user : fs::directory_iterator(Prefix() / "drive_c" / "users")) {
    const auto candidate = user.path() / "Documents" / "Varnek" / "Orvalin" / "addons" / relative;
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

addon::PackageTrailer SampleTrailer(const std::string& folder) {
  addon::PackageTrailer t;
  t.Name = "clip saver";
  t.Version = "1.2";
  t.Kind = "add";
  t.Folder = folder;
  return t;
}

RawPackage RawInstallerPackage(const std::string& folder) {
  RawPackage p;
  p.stub = InstallerStub();
  p.trailer = SampleTrailer(folder);
  return p;
}

// The sizes are 19 and 20000 + 3 = 20,003 bytes, together 20,022. The try tests expect these
// numbers in the output and take the second entry by index, so contents and order must change
// together with them.
Files SampleFiles() {
  return {{"readme.txt", ToBytes("Clip saver add-on\r\n")},
          {"skins\\dark.ini", ToBytes(std::string(20000, 'd') + "end")}};
}

}  // namespace e2e
