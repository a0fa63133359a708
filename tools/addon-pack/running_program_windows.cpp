// RunningProgram on Windows: the program's own path whole and in UTF-16 (win32::ModulePath),
// so a packer installed below a long path or one outside the ANSI code page still finds its
// stub.
#include <stdexcept>

#include "tools/addon-pack/default_stub.h"
#include "win32/error.h"
#include "win32/file.h"

namespace addon::pack {

std::filesystem::path RunningProgram() {
  const std::u16string path = win32::ModulePath();
  if (path.empty()) {
    throw std::runtime_error("cannot tell where addon-pack lies (GetModuleFileNameW failed, error " +
                             std::to_string(win32::LastError()) + "); name the stub with --stub");
  }
  return std::filesystem::path(path);
}

}  // namespace addon::pack
