// addon-pack's entry: the command line, standard output and standard error handed to
// RunAddonPack, whose result is the exit code; an interruption first removes the
// temporary files.
#include <iostream>

#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/temporary_files.h"

int main(int argc, char** argv) {
  addon::pack::RemoveTemporaryFilesOnInterrupt();
  return addon::pack::RunAddonPack(addon::pack::Args(argv + 1, argv + argc), std::cout, std::cerr);
}
