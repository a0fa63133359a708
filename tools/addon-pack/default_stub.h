// The installer stub `addon-pack create` uses when no --stub is given, and the stand-in host
// library `try` uses: the ones installed with the packer, found relative to the running program.
#pragma once

#include <filesystem>

namespace addon::pack {

// The running program's own file, with links resolved, so a link to the packer (from
// /usr/local/bin, say) still finds the stub installed beside the real one. Throws when the
// system cannot tell.
std::filesystem::path RunningProgram();

// The stub installed with the packer, for a `create` without --stub. Throws when there is
// none, naming where it looked and --stub.
std::filesystem::path InstalledStub();

// The stand-in host library (LogFile.dll) installed beside the stub, for a `try` without
// --host-library. Throws when there is none, naming where it looked and --host-library.
std::filesystem::path InstalledHostLibrary();

}  // namespace addon::pack
