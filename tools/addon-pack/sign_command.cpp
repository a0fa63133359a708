// SignInstaller: the command line, the shell, the exit code, the signed file checked.
#include "tools/addon-pack/sign_command.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "package/file_io.h"
#include "package/pe_signature.h"
#include "package/trailer.h"
#include "text/text.h"
#include "tools/addon-pack/platform.h"

namespace addon::pack {

// One pass from left to right: text just inserted is not scanned again, so a "{}" inside the path
// itself stays as it is. The quotes come with the path.
std::string SignCommandLine(const std::string& command, const std::filesystem::path& file) {
  const std::string path = QuotedForShell(PathText(file));
  std::string line;
  for (std::size_t at = 0; at < command.size();) {
    // At the last character compare sees just one character, so a lone "{" is copied as it stands.
    if (command.compare(at, 2, "{}") == 0) {
      line += path;
      at += 2;
    } else {
      line += command[at++];
    }
  }
  return line;
}

bool CarriesPackage(const ByteSource& file) {
  const std::uint64_t end = FindPackageEnd(file);
  // The subtraction below is unsigned and would wrap for an end smaller than a trailer.
  if (end < kTrailerSize) return false;
  std::vector<std::uint8_t> bytes(kTrailerSize);
  file.ReadAt(end - kTrailerSize, bytes);
  return DecodeTrailer(bytes).has_value();
}

void SignInstaller(const std::string& command, const std::filesystem::path& file) {
  const int code = RunShellCommand(SignCommandLine(command, file));
  if (code != 0) throw std::runtime_error("--sign-command failed with exit code " + std::to_string(code));
  // Opened only after the command has ended, so the checks read what it left under this name.
  const FileSource signed_file(file);
  // Exit code 0 alone proves little: a command that does nothing also returns it.
  if (!FindCertificateTable(signed_file)) {
    throw std::runtime_error("--sign-command left the installer unsigned: it carries no certificate table");
  }
  if (!CarriesPackage(signed_file)) {
    throw std::runtime_error("--sign-command left an installer whose package is no longer found");
  }
}

}  // namespace addon::pack
