// The installed installer stub: where it lies relative to the packer, and the choice
// between it and --stub.
#include "tools/addon-pack/default_stub.h"

#include <stdexcept>

#include "package/names.h"

namespace addon::pack {
namespace fs = std::filesystem;

namespace {
constexpr char kStubFileName[] = "Addons_install.exe";
}  // namespace

fs::path InstalledStubPath(const fs::path& program) {
#ifdef _WIN32
  return program.parent_path() / kStubFileName;
#else
  return program.parent_path().parent_path() / "share" / "addon-pack" / kStubFileName;
#endif
}

fs::path StubOrInstalled(const std::optional<std::string>& given) {
  if (given) return *given;
  const fs::path installed = InstalledStubPath(RunningProgram());
  if (!fs::exists(installed)) {
    throw std::runtime_error("no --stub given, and no installer stub installed with addon-pack at " +
                             QuotedForMessage(installed.string()) + "; name one with --stub");
  }
  return installed;
}

}  // namespace addon::pack
