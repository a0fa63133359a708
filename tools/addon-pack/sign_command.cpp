// SignInstaller: the command line, the shell, the exit code, the signed file checked.
#include "tools/addon-pack/sign_command.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "package/file_io.h"
#include "package/pe_signature.h"
#include "package/text.h"
#include "package/trailer.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace addon::pack {
namespace {

std::string Quoted(const std::string& path) {
#ifdef _WIN32
  return "\"" + path + "\"";  // a Windows path holds no double quote
#else
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// The command's exit code; a command ended by a signal counts as 128 + its number, as a
// shell says it.
int RunShell(const std::string& command_line) {
  std::fflush(nullptr);  // the packer's output so far goes before the command's
#ifdef _WIN32
  // cmd.exe /c takes off a first and a last double quote: these, so the command's own stay.
  const std::u16string wide = EncodeUtf16(*DecodeUtf8("\"" + command_line + "\""));
  const int code = _wsystem(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (code == -1) throw std::runtime_error("cannot run --sign-command through cmd.exe");
  return code;
#else
  const int status = std::system(command_line.c_str());
  if (status == -1) throw std::runtime_error("cannot run --sign-command through /bin/sh");
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
#endif
}

}  // namespace

std::string SignCommandLine(const std::string& command, const std::filesystem::path& file) {
  const std::string path = Quoted(PathText(file));
  std::string line;
  for (std::size_t at = 0; at < command.size();) {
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
  if (end < kTrailerSize) return false;
  std::vector<std::uint8_t> bytes(kTrailerSize);
  file.ReadAt(end - kTrailerSize, bytes);
  return DecodeTrailer(bytes).has_value();
}

void SignInstaller(const std::string& command, const std::filesystem::path& file) {
  const int code = RunShell(SignCommandLine(command, file));
  if (code != 0) throw std::runtime_error("--sign-command failed with exit code " + std::to_string(code));
  const FileSource signed_file(file);
  if (!FindCertificateTable(signed_file)) {
    throw std::runtime_error("--sign-command left the installer unsigned: it carries no certificate table");
  }
  if (!CarriesPackage(signed_file)) {
    throw std::runtime_error("--sign-command left an installer whose package is no longer found");
  }
}

}  // namespace addon::pack
