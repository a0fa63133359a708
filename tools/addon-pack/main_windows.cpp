// addon-pack's entry on Windows: as on Linux (main_posix.cpp), but the arguments come from
// the wide command line, so any path can be named, and reach the commands as UTF-8; and
// messages go out to the console as UTF-8.
#include <iostream>

#include "text/text.h"
#include "text/wide_text.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/temporary_files.h"
#include "win32/code_page.h"

int wmain(int argc, wchar_t** argv) {
  const win32::Utf8Console console;
  addon::pack::RemoveTemporaryFilesOnInterrupt();
  addon::pack::Args args;
  for (int i = 1; i < argc; ++i) args.push_back(addon::EncodeUtf8(addon::Utf16(argv[i])));
  return addon::pack::RunAddonPack(args, std::cout, std::cerr);
}
