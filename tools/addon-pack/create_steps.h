// The steps of `addon-pack create`, callable one by one: the command runs them in order, and
// the packer's window (tools/addon-pack-gui) runs the same ones, so both write the same bytes
// for the same options and say the same things about them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "packing/write_progress.h"
#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/stop_request.h"

namespace addon::pack {

// The bytes of the project file at `file`, as ParseCreateOptions reads an add-on folder's;
// nullopt when there is none. Throws when it is there but cannot be read.
std::optional<std::string> ReadProjectFileBytes(const std::filesystem::path& file);

// Every check, every problem at once, before anything is written: throws ChecksFailed with
// one line per problem. Warnings (empty texts, long paths, unused excludes, scratch files
// an interrupted run left beside the output) go to `console`, or with -W join the problems.
// Throws Interrupted once `stop` is requested while the add-on folder is read.
AddonFiles CheckBeforePacking(CreateOptions& o, const Console& console, const StopRequest& stop);

// What the author should know before the package is written, on `console`: a signed stub's
// certificate table left out, the folders that hold nothing to pack (and with -v what each
// exclude left out).
void NoteBeforeWriting(const CreateOptions& o, const AddonFiles& files, const Console& console);

// Called on the packing thread as the package is written (see WriteProgress).
using PackProgress = std::function<void(const WriteProgress&)>;

// Writes the installer to o.out through a scratch file renamed at the end, and returns its
// size. Throws Interrupted once `stop` is requested, ChecksFailed when a file changed while
// it was packed; either way no file is left behind.
std::uint64_t WriteInstaller(const CreateOptions& o, const AddonFiles& files, const Console& console,
                             const PackProgress& progress, const StopRequest& stop);

// The sum of the sizes of the files to pack: what 100% of the progress means.
std::uint64_t InputBytes(const AddonFiles& files);

// "N files packed, M skipped, B bytes in", as create's last line says it.
std::string Counts(const AddonFiles& files);

}  // namespace addon::pack
