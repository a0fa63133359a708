// The installer stub `addon-pack create` uses when no --stub is given: the one installed
// with the packer, found relative to the running program.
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

}  // namespace addon::pack
