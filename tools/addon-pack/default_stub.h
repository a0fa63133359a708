// The installer stub `addon-pack create` uses when no --stub is given: the one installed
// with the packer, found relative to the running program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace addon::pack {

// Where a packer installed at `program` keeps its stub: on Windows beside it, in the
// program's own folder; elsewhere PREFIX/share/addon-pack/ for a program in PREFIX/bin/.
std::filesystem::path InstalledStubPath(const std::filesystem::path& program);

// The running program's own file, with links resolved, so a link to the packer (from
// /usr/local/bin, say) still finds the stub installed beside the real one. Throws when the
// system cannot tell.
std::filesystem::path RunningProgram();

// The stub to pack behind: `given` (the --stub option) when there is one, else the
// installed stub. Throws when there is neither, naming where it looked and --stub.
std::filesystem::path StubOrInstalled(const std::optional<std::string>& given);

}  // namespace addon::pack
