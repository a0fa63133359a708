// The signing step of `addon-pack create`: the author's command (signtool, osslsigncode, a
// script) run on the finished installer before it is put at --out, and the check that it
// left a signed installer that still carries its package.
#pragma once

#include <filesystem>
#include <string>

#include "package/byte_io.h"

namespace addon::pack {

// `command` with every "{}" replaced by `file`, quoted for the shell that runs it: single
// quotes for /bin/sh, double quotes for cmd.exe.
std::string SignCommandLine(const std::string& command, const std::filesystem::path& file);

// Whether `file` ends with a package's trailer (in front of its certificate table, when
// it is signed).
bool CarriesPackage(const ByteSource& file);

// Runs `command` on `file` through the system's shell (/bin/sh -c, or cmd.exe /c on
// Windows), its output going where the packer's goes, then checks the file. Throws
// std::runtime_error when the command fails (its exit code in the message), when the file
// carries no certificate table afterwards, or when its package is no longer found.
void SignInstaller(const std::string& command, const std::filesystem::path& file);

}  // namespace addon::pack
