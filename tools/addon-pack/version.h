// addon-pack's own version: the project's, which the build passes in.
#pragma once

namespace addon::pack {

// "MAJOR.MINOR.PATCH", what `addon-pack --version` prints after the program's name.
extern const char kPackerVersion[];

}  // namespace addon::pack
