// The installed installer stub: where it lies relative to the packer.
#include "tools/addon-pack/default_stub.h"

#include <stdexcept>

#include "package/file_io.h"

namespace addon::pack {
namespace fs = std::filesystem;

namespace {

constexpr char kStubFileName[] = "Addons_install.exe";

// Where a packer installed at `program` keeps its stub: on Windows beside it, in the
// program's own folder; elsewhere PREFIX/share/addon-pack/ for a program in PREFIX/bin/.
fs::path InstalledStubPath(const fs::path& program) {
#ifdef _WIN32
  return program.parent_path() / kStubFileName;
#else
  return program.parent_path().parent_path() / "share" / "addon-pack" / kStubFileName;
#endif
}

}  // namespace

fs::path InstalledStub() {
  const fs::path installed = InstalledStubPath(RunningProgram());
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --stub given, and no installer stub installed with addon-pack at " +
                             QuotedPath(installed) + "; name one with --stub");
  }
  return installed;
}

}  // namespace addon::pack
