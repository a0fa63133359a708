// AddonInfo: the add-on's description as its package's trailer states it, which the
// installer hands on to the install report.
#pragma once

#include <string>

namespace addon {

struct AddonInfo {
  std::string Name;
  std::string Version;
  std::string Kind;
};

}  // namespace addon
