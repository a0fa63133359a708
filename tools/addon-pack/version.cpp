// addon-pack's version, from the build (ADDON_PACK_VERSION, the project's VERSION).
#include "tools/addon-pack/version.h"

namespace addon::pack {

const char kPackerVersion[] = ADDON_PACK_VERSION;

}  // namespace addon::pack
