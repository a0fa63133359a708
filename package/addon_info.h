// The add-on's description, shared by the whole run: emptied by the program entry,
// filled by the extraction from the package trailer, read by the install report.
#pragma once

#include <string>

namespace addon {

struct AddonInfoRecord {
  std::string Name;
  std::string Version;
  std::string Kind;
};

// Lives for the whole process (one thread, no locking needed).
extern AddonInfoRecord AddonInfo;

}  // namespace addon
