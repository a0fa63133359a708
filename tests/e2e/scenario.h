// One end-to-end scenario: a fresh set of folders (documents, host install folder,
// working folder), the registry seeded for it, and the installer with a package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/trailer.h"
#include "tests/support/bytes.h"
#include "tests/support/raw_package.h"
#include "wine_run.h"

namespace e2e {

using addon::test::Bytes;
using addon::test::Noise;
using addon::test::RawPackage;
using addon::test::ToBytes;
using addon::test::ToText;
using addon::test::ZlibCompress;
using Files = std::vector<std::pair<std::string, Bytes>>;

const Bytes& InstallerStub();  // the plain Addons_install.exe
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B2E9C17-3F60-4D8A-9E41-B7C0A2F3D958}_is1";
inline constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// .reg text lines of one key's values; nullopt leaves the key absent.
struct RegistrySeed {
  std::optional<std::string> machine;       // below HKEY_LOCAL_MACHINE, 64-bit view
  std::optional<std::string> machine32;     // below HKEY_LOCAL_MACHINE, 32-bit view
  std::optional<std::string> user;          // below HKEY_CURRENT_USER
  std::optional<std::string> personal;      // the "Personal" line; nullopt removes the value
  bool operator==(const RegistrySeed&) const = default;
};

std::string RegString(const std::string& name, const std::string& value);  // "name"="value"
// "name"=hex(N):.. with `bytes` and a terminating zero, for a value of type N.
std::string RegHexValue(const std::string& name, int type, const std::string& bytes);
// A REG_EXPAND_SZ value whose text is `value`, taken as stored.
std::string RegExpandString(const std::string& name, const std::string& value);

addon::PackageTrailer SampleTrailer(const std::string& folder = "free");
Files SampleFiles();

class Scenario {
 public:
  explicit Scenario(const std::string& name);

  // The folders made anew, empty, as the constructor makes them: for another run in the
  // registry seeding in place (which lives in the prefix, not here). Whatever a run or its
  // set-up left goes; a folder link goes as a link, never what it leads to.
  void Reset() const;

  std::filesystem::path dir, docs, host, cwd, exe;
  std::filesystem::path AddonRoot() const { return docs / "Varnek" / "Orvalin" / "addons"; }

  // The registry of a normal machine: the host installed at `host\`, documents at `docs`.
  RegistrySeed DefaultRegistry() const;
  void Seed(const RegistrySeed& seed) const;

  // The installer with `tail` appended (a package, or any bytes).
  void WriteInstaller(const Bytes& tail) const;
  void WritePackage(const Files& files = SampleFiles(),
                    const addon::PackageTrailer& trailer = SampleTrailer()) const;

  // Runs the installer; a `locale` sets Wine's ANSI code page (RunUnderWine).
  RunResult Run(const std::string& locale = "") const;

  // `text` with "<root>" for the Windows path of the add-on root folder, "<host>" for that
  // of the host's install folder (no trailing '\\') and "<installer>" for the installer's
  // quoted Windows path, as the installer's messages name them.
  std::string Named(std::string text) const;

  // Every file and folder below `root`, relative, with the files' contents.
  static std::map<std::string, std::string> Tree(const std::filesystem::path& root);
  // What exists outside the add-on root folder: the scenario folder (less the root),
  // the top of the drive roots Wine maps.
  std::map<std::string, std::string> Outside() const;
  // The same, less the root's own parent folders, which the run may make.
  std::map<std::string, std::string> OutsideBesidesRootParents() const;
};

// `relative` below the add-on root folder in the Documents folder the shell names (each
// user's in the prefix); the first that exists, or an empty path.
std::filesystem::path InShellDocuments(const std::string& relative);

// A package to lay out by hand behind the installer, with SampleTrailer(folder).
RawPackage RawInstallerPackage(const std::string& folder = "free");

}  // namespace e2e
