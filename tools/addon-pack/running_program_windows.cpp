// RunningProgram on Windows: GetModuleFileNameW, whole and in UTF-16, so a packer installed
// below a long path or one outside the ANSI code page still finds its stub. The packer does
// not link the installer's Windows layer, whose module-path lookup is the installer's ANSI
// one of at most MAX_PATH characters; it shares only that layer's <windows.h> header.
#include <stdexcept>
#include <string>

#include "tools/addon-pack/default_stub.h"
#include "win32/windows_api.h"

namespace addon::pack {

std::filesystem::path RunningProgram() {
  // The result is cut to the buffer, without an error of its own on older systems, when
  // the buffer is too small: grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      throw std::runtime_error("cannot tell where addon-pack lies (GetModuleFileNameW failed, error " +
                               std::to_string(GetLastError()) + "); name the stub with --stub");
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace addon::pack
