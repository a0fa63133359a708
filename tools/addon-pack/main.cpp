// addon-pack's entry: the command line, standard output and standard error handed to
// RunAddonPack, whose result is the exit code.
#include <iostream>

#include "tools/addon-pack/commands.h"

int main(int argc, char** argv) {
  return addon::pack::RunAddonPack(addon::pack::Args(argv + 1, argv + argc), std::cout, std::cerr);
}
