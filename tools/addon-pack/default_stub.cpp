// The installed installer stub: where it lies relative to the packer.
#include "tools/addon-pack/default_stub.h"

#include <stdexcept>

#include "package/file_io.h"
#include "tools/addon-pack/platform.h"

namespace addon::pack {
namespace fs = std::filesystem;

namespace {

constexpr char kStubFileName[] = "Addons_install.exe";
constexpr char kHostLibraryFileName[] = "LogFile.dll";

}  // namespace

// Called by ParseCreateOptions only when --stub is absent, so a missing installed stub does not
// matter to a run that names its own.
fs::path InstalledStub() {
  const fs::path installed = InstalledStubFolder(RunningProgram()) / kStubFileName;
  // True for a folder of that name too; when the status cannot be read, this overload throws
  // filesystem_error instead of reaching the message below.
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --stub given, and no installer stub installed with addon-pack at " +
                             QuotedPath(installed) + "; name one with --stub");
  }
  return installed;
}

fs::path InstalledHostLibrary() {
  // Shares the stub's folder, so both files must be installed together, yet each lookup checks
  // just its own.
  const fs::path installed = InstalledStubFolder(RunningProgram()) / kHostLibraryFileName;
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --host-library given, and no stand-in host library installed with addon-pack at " +
                             QuotedPath(installed) + "; name one with --host-library");
  }
  return installed;
}

}  // namespace addon::pack
