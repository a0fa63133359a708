// `addon-pack try` on Windows: refused. Run there, the installer would install the add-on for
// real, into the user's own Orvalin.
#include <stdexcept>

#include "tools/addon-pack/commands.h"

namespace addon::pack {

int RunTry(const Args&, std::ostream&, std::ostream&) {
  throw std::runtime_error(
      "try is for Linux, where it runs the installer under Wine in a throw-away prefix; on Windows the "
      "installer would install the add-on for real: run it on a test machine instead");
}

}  // namespace addon::pack
