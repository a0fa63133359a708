// Damaged packages for the mutation run. A seeded generator derives each one from one of a
// few valid packages by a short list of mutations (bytes flipped, the file cut, sizes,
// ListLength and DataOffset changed, list lines swapped, duplicated or dropped, line ends
// changed, path pitfalls put into names and the folder), so a package is named by its seed
// and index and can be made again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

struct Mutant {
  std::string description;  // the base package and every mutation, in the order applied
  Bytes tail;               // what follows the installer's own bytes
  // A file that exists before the run at one of the base package's entry paths, relative to
  // the add-on root folder with '/' between levels, and its content then.
  std::string kept_path;
  std::string kept_content;
  // The whole content of every entry of the base package: a file the run replaces must hold
  // one of them.
  std::vector<std::string> entry_contents;
};

Mutant MakeMutant(std::uint64_t seed, std::uint64_t index);

}  // namespace e2e
