// RunningProgram on Linux: the kernel's link to the running program's file.
#include <stdexcept>
#include <system_error>

#include "tools/addon-pack/default_stub.h"

namespace addon::pack {

std::filesystem::path RunningProgram() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw std::runtime_error("cannot tell where addon-pack lies (/proc/self/exe: " +
                             error.message() + "); name the stub with --stub");
  }
  return program;
}

}  // namespace addon::pack
