// addon-pack's entry on Linux: the command line, standard output and standard error handed
// to RunAddonPack, whose result is the exit code; an interruption first removes the
// temporary files. Arguments reach the commands as the UTF-8 they are.
#include <iostream>

#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/temporary_files.h"

int main(int argc, char** argv) {
  addon::pack::RemoveTemporaryFilesOnInterrupt();
  return addon::pack::RunAddonPack(addon::pack::Args(argv + 1, argv + argc), std::cout, std::cerr);
}
