// The packer on Linux (and other POSIX systems): names by their bytes, '/' alone between
// levels, the stub in PREFIX/share/addon-pack/.
#include "tools/addon-pack/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace addon::pack {

bool NamesIgnoreCase() { return false; }

bool BackslashSeparates() { return false; }

bool SameNameOnThisSystem(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

std::filesystem::path InstalledStubFolder(const std::filesystem::path& program) {
  return program.parent_path().parent_path() / "share" / "addon-pack";
}

bool ReaderWentAway(int error_number) { return error_number == EPIPE; }

void WriteToStderr(const char* text) {
  [[maybe_unused]] const auto written = write(STDERR_FILENO, text, std::strlen(text));
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void RemoveFileNow(const char* path) { unlink(path); }

}  // namespace addon::pack
