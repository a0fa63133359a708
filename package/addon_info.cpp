// Storage of the process-wide add-on description.
#include "package/addon_info.h"

namespace addon {

AddonInfoRecord AddonInfo;

}  // namespace addon
