// The packer on Linux (and other POSIX systems): names by their bytes, '/' alone between
// levels, the stub in PREFIX/share/addon-pack/.
#include "tools/addon-pack/platform.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

std::string QuotedForShell(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunShellCommand(const std::string& command_line) {
  std::fflush(nullptr);  // the packer's output so far goes before the command's
  const int status = std::system(command_line.c_str());
  if (status == -1) throw std::runtime_error("cannot run --sign-command through /bin/sh");
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace addon::pack
