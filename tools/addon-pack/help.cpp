// addon-pack's help text.
#include "tools/addon-pack/commands.h"

namespace addon::pack {

const char kHelpText[] = R"(addon-pack: builds, lists and verifies add-on installer packages.

Usage:
  addon-pack create [--stub STUB] --name NAME --version VERSION --kind KIND
                    --folder FOLDER [--codepage N] [--level 0-9] [--threads N]
                    --out OUT DIR
      Packs every file below DIR (sub-folders included) behind a copy of the
      installer program STUB and writes the installer to OUT. Without --stub,
      the installer program installed with addon-pack is used: on Linux
      ../share/addon-pack/Addons_install.exe from addon-pack's own folder, on
      Windows Addons_install.exe beside addon-pack.exe. Each file becomes one
      entry named by its path below DIR, with '\' between folder levels, in
      byte order of those names. NAME, VERSION and KIND (at most 255 bytes each)
      describe the add-on; FOLDER (at most 255 bytes, may be empty, '\' between
      levels) is the folder below the add-on root that receives the files.
      --level is the zlib compression level (default 9). --threads is how many
      files are compressed at once (1-256; default: one per core). Equal input
      gives an identical OUT, whatever the number of threads. On a terminal a
      progress line shows on stderr. Nothing is written at OUT when packing fails.
      --codepage N is the Windows ANSI code page (874, 932, 936, 949, 950,
      1250-1258) the file names and texts are written in, from UTF-8 (on Windows:
      from the system's wide names); the add-on's names install correctly only on
      systems using that code page. It is needed as soon as a name or text holds
      a character that is not ASCII; a character the code page lacks is an error.
      OUT's length is a multiple of 8, so signing it adds no padding. A signed
      STUB goes in without its signature (a note says so): sign OUT instead.

  addon-pack list [--codepage N] PACKAGE
      Prints the trailer's fields and, for each entry, its compressed size,
      inflated size and name. With --codepage, names and texts are shown in the
      terminal's encoding; without it, bytes over 127 are shown as \xNN.

  addon-pack verify PACKAGE
      Checks every rule the installer relies on (trailer, list, names, sizes,
      each entry one complete zlib stream). Prints "OK: N entries" and exits 0,
      or names the first problem and its file offset and exits 1.

  A signed installer is read up to its certificate table, which list and verify
  name with its size.

  addon-pack --help
      Prints this text.

  addon-pack --version
      Prints "addon-pack" and its version.

Options take their value as "--option VALUE" or "--option=VALUE".
Exit codes: 0 success, 1 failure, 2 wrong command line.
)";

}  // namespace addon::pack
