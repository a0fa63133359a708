// Reading the installer's own file where the package walk asks.
#include "extraction/installer_file.h"

#include <stdexcept>

#include "package/package_walk.h"

namespace addon {

// Opens the file and fixes its size once; every later read is checked against that size and seeks
// to its own offset, so reads may come in any order.
InstallerFile::InstallerFile(const std::u16string& path)
    : file_(win32::File::OpenShared(path)), size_(file_.Size()) {}

void InstallerFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Comparing with what remains after offset avoids a sum that could wrap.
  if (offset > size_ || out.size() > size_ - offset) throw std::runtime_error(kStreamReadError);
  file_.Seek(offset);
  for (std::size_t got = 0; got < out.size();) {
    const std::size_t n = file_.Read(out.data() + got, out.size() - got);
    if (n == 0) throw std::runtime_error(kStreamReadError);
    got += n;
  }
}

}  // namespace addon
