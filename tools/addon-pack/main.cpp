// addon-pack's entry: the command line, standard output and standard error handed to
// RunAddonPack, whose result is the exit code; an interruption first removes the
// temporary files. Arguments reach the commands as UTF-8 in both builds; on Windows they
// come from the wide command line, so any path can be named, and messages go out as UTF-8.
#include <iostream>

#include "text/text.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/temporary_files.h"

#ifdef _WIN32
#include "win32/code_page.h"
#include "text/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  const win32::Utf8Console console;
  addon::pack::RemoveTemporaryFilesOnInterrupt();
  addon::pack::Args args;
  for (int i = 1; i < argc; ++i) args.push_back(addon::EncodeUtf8(win32::Utf16(argv[i])));
  return addon::pack::RunAddonPack(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  addon::pack::RemoveTemporaryFilesOnInterrupt();
  return addon::pack::RunAddonPack(addon::pack::Args(argv + 1, argv + argc), std::cout, std::cerr);
}
#endif
