// The installed installer stub: where it lies relative to the packer.
#include "tools/addon-pack/default_stub.h"

#include <stdexcept>

#include "package/file_io.h"

namespace addon::pack {
namespace fs = std::filesystem;

namespace {

constexpr char kStubFileName[] = "Addons_install.exe";
constexpr char kHostLibraryFileName[] = "LogFile.dll";

// Where a packer installed at `program` keeps a file of its own: on Windows beside it, in
// the program's own folder; elsewhere PREFIX/share/addon-pack/ for a program in PREFIX/bin/.
fs::path InstalledPath(const fs::path& program, const char* file_name) {
#ifdef _WIN32
  return program.parent_path() / file_name;
#else
  return program.parent_path().parent_path() / "share" / "addon-pack" / file_name;
#endif
}

}  // namespace

fs::path InstalledStub() {
  const fs::path installed = InstalledPath(RunningProgram(), kStubFileName);
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --stub given, and no installer stub installed with addon-pack at " +
                             QuotedPath(installed) + "; name one with --stub");
  }
  return installed;
}

fs::path InstalledHostLibrary() {
  const fs::path installed = InstalledPath(RunningProgram(), kHostLibraryFileName);
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --host-library given, and no stand-in host library installed with addon-pack at " +
                             QuotedPath(installed) + "; name one with --host-library");
  }
  return installed;
}

}  // namespace addon::pack
