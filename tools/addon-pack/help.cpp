// addon-pack's help text: a section per command and the lines every command shares.
#include <optional>
#include <string>

#include "tools/addon-pack/commands.h"

namespace addon::pack {
namespace {

// Starts the full text and the text of a single command alike. It ends with the line end after
// "Usage:" and no blank line, so the first section's indented command line comes directly below
// it.
constexpr const char kIntro[] =
    "addon-pack: builds, lists, verifies and extracts add-on installer packages, and\n"
    "tries an installer under Wine.\n"
    "\n"
    "Usage:\n";

// One command's part of the help. Both pointers refer to string literals, which live as long as
// the program, so nothing is allocated or freed and the table needs no code to run before it can
// be used.
struct Section {
  // The command word as typed, matched exactly and with case by HelpText: "List" does not find
  // "list".
  const char* command;
  // Printed as it stands, so it carries its own two-space indent and its own final line end.
  // Without that line end the next block would run on from the section's last line, and the blank
  // line between sections would be lost.
  const char* text;
};

// The order here is the order of the full help, and an entry is all a new command needs to appear
// there and to get a text of its own. Nothing ties the words to the parser: RunList and
// RunExtract, for instance, hand their own KnownOptions to ParseArgs, so an option added or
// changed there must be changed here by hand. The texts are raw strings: a backslash, as in \xNN,
// prints as written, line breaks count, and a closing parenthesis directly followed by a double
// quote would end the literal early.
const Section kSections[] = {
    {"create", R"(  addon-pack create [--stub STUB] --name NAME --version VERSION --kind KIND
                    --folder FOLDER [--codepage N] [--level 0-9] [--threads N]
                    [--exclude GLOB]... [--no-default-excludes] [--dry-run] [-W]
                    [--publisher TEXT] [--copyright TEXT] [--icon FILE.ico]
                    [--sign-command COMMAND] --out OUT DIR
      Packs every file below DIR (sub-folders included) behind a copy of the
      installer program STUB and writes the installer to OUT. Without --stub,
      the installer program installed with addon-pack is used: on Linux
      ../share/addon-pack/Addons_install.exe from addon-pack's own folder, on
      Windows Addons_install.exe beside addon-pack.exe. Each file becomes one
      entry named by its path below DIR, with '\' between folder levels, in
      byte order of those names. NAME and VERSION (at most 255 bytes each)
      describe the add-on; FOLDER (at most 255 bytes, '\' between levels) is the
      folder below the add-on root that receives the files.
      KIND (at most 255 bytes) is stored in the package's trailer. The installer
      reads one value of it: with KIND "element" the add-on is reported to the
      host as an ad, every "element" in NAME reported as "ad"; any other KIND
      ("add", say) leaves NAME as it is.
      --codepage N is the Windows ANSI code page (874, 932, 936, 949, 950,
      1250-1258) the file names and texts are written in, from UTF-8 (on Windows:
      from the system's wide names); the add-on's names install correctly only on
      systems using that code page. It is needed as soon as a name or text holds
      a character that is not ASCII; a character the code page lacks is an error.
      When names or texts are refused for their characters, one closing hint
      names a code page that holds all of them (a double-byte one only when a
      character is in no single-byte code page), or says that none does and
      which code pages hold which characters.
      The installer carries the add-on's own version resource, which Explorer's
      Properties and Windows' prompts show: ProductName NAME, ProductVersion
      VERSION, FileVersion the numbers VERSION starts with (a leading "v"
      skipped; 0 for the rest), FileDescription 'NAME (Orvalin add-on
      installer)', OriginalFilename OUT's file name, CompanyName --publisher
      TEXT and LegalCopyright --copyright TEXT (left out when not given; any
      characters, at most 255 bytes). --icon FILE.ico (a Windows icon file, any
      number of sizes) replaces the stub's icon. An empty TEXT, FILE.ico or
      COMMAND is none, also over the project file's. The stub's manifest and other
      resources stay; list and verify still tell the stub it was built on.
      --sign-command COMMAND signs the finished installer before it is put at
      OUT: "{}" in COMMAND is replaced by the quoted path of the file to sign in
      place, and COMMAND runs through /bin/sh -c (on Windows cmd.exe /c), its
      output shown. For a tool that writes elsewhere: "osslsigncode sign ... -in
      {} -out {}.signed && mv {}.signed {}". When COMMAND fails, or leaves no
      certificate table or no package, nothing is written at OUT.
      --level is the zlib compression level (default 9). --threads is the number
      of compressing threads (1-256; default: one per core); a large file is
      split into blocks that are compressed on all of them too. Equal input gives
      an identical OUT, whatever the number of threads.
      Before anything is written, every check runs and every problem is listed,
      one a line, then their count: names the installer would refuse or the code
      page cannot carry, a STUB that is not a Windows program or already carries
      a package, paths that cannot be read. Warnings do not stop packing, unless
      -W (--warnings-as-errors) makes them problems: an empty NAME or VERSION
      (the host then does not record the install), an empty FOLDER, paths long
      enough to pass Windows' 260-character limit once installed, an --exclude
      that leaves out nothing, and scratch files of an interrupted run beside OUT.
      Left out: files and folders matching a --exclude GLOB (on the path below
      DIR with '/' between levels; '*' and '?' stop at '/'; a GLOB without '/'
      matches a name at any depth; one ending in '/' matches folders only) and,
      unless --no-default-excludes, .git/ .svn/ .hg/ .DS_Store Thumbs.db
      desktop.ini *~; and always DIR's own addon-pack.ini
      DIR/addon-pack.ini, the project file, gives values when it is there: one
      "key = value" a line below "[addon]", for the keys name, version, kind,
      folder, codepage, level, out and icon (a relative path is relative to
      DIR), publisher, copyright, sign-command and
      exclude (one pattern a line, as often as needed); a line beginning with
      ';' or '#' is a comment. The file is UTF-8 (a byte order mark and CR LF
      line ends allowed); a value in double quotes keeps its blanks. A value it
      gives needs no flag; a flag wins over it, and --exclude adds to the file's
      excludes. A line that is not "key = value", another section, an unknown
      key, a key given twice or a value its flag would refuse is a problem
      listed with the others, naming the file and the line. --dry-run and -v say
      which values came from the file.
      --dry-run makes every check and prints the files that would be packed
      (size in bytes and name), writing nothing.
      On a terminal a progress line (percentage, time left) shows on stderr; a
      closing line gives the files packed and skipped and the sizes in and out.
      Packing needs free space in OUT's folder for about twice the installer:
      the compressed entries wait in a scratch spool there until the installer
      is written beside it (stub, entry list, the spool's copy, trailer); an
      older OUT stays until the new one replaces it.
      Nothing is written at OUT when packing fails or is interrupted, and no
      temporary file is left behind.
      OUT's length is a multiple of 8, so signing it adds no padding. A signed
      STUB goes in without its signature (a note says so): sign OUT instead.
)"},
    {"list", R"(  addon-pack list [--codepage N] [--json] PACKAGE
      Prints the trailer's fields, the stub (see below) and, for each entry, its
      compressed size, inflated size (both in bytes) and name (-v: its offset
      too). With --codepage, names and texts are shown in the terminal's
      encoding; without it, bytes over 127 are shown as \xNN.
      Of a damaged installer it lists every entry it can read, with the damage
      marked where it is, in verify's words ("[damaged: ...]" after an entry
      whose zlib stream is damaged, its inflated size "?"; a last line where
      the reading had to stop), names the first damage as verify does and
      exits 1. Without a package trailer there is nothing to list.
      --json prints one object: name, version, kind, folder, codepage (N or
      null), data_offset, stub (sha256, version or null, shipped),
      certificate_table (whether a signature follows the package), damaged
      (true or false), read_stopped (null, or the damage that ended the
      reading: what and offset) and entries (name, compressed_size,
      inflated_size (null when damaged), offset, and for a damaged entry its
      damage: what and offset). Texts
      are JSON strings of the characters --codepage reads in them; without it,
      or where the code page reads no text, each byte 0x80-0xFF stands for the
      character U+0080-U+00FF. A text that is not ASCII also comes as its exact
      bytes in hex, in a member named after it with "_hex" (name_hex, ...).
)"},
    {"verify", R"(  addon-pack verify [--codepage N] [-W] PACKAGE
      Checks every rule the installer relies on (trailer, list, names, sizes,
      each entry one complete zlib stream). Prints "OK: N entries", their size
      once installed and the stub's line and exits 0, or lists every error and
      exits 1 (a broken layout is one error, with its file offset: nothing
      after it can be read). Warnings (the installer installs, but not as
      meant) exit 0, or 1 with -W (--warnings-as-errors).
)"},
    {"extract", R"(  addon-pack extract [--codepage N] PACKAGE DIR
      Writes the package's files into DIR (made when missing), below its
      FOLDER, under the installer's rules: a FOLDER or entry name the installer
      refuses is refused, and no file may resolve outside DIR. Names that are
      not ASCII need --codepage N, the code page they were packed in, and are
      written as the file system's names of the same characters. Every name is
      checked before anything is written; each file is written to a temporary
      file and renamed once complete, replacing a file of the same name.
)"},
    {"try", R"(  addon-pack try [--keep] [--host-library DLL] INSTALLER
      Linux, with Wine (packages wine and wine32): runs INSTALLER as an Orvalin
      user would, without Windows. In a throw-away Wine prefix in the temporary
      folder it registers a stand-in Orvalin, whose LogFile.dll records every
      call it receives, and a documents folder; runs the installer without a
      display, so its message box does not wait; and prints the box's text and
      caption, the exit code, every file and folder below the add-on root
      Documents\Varnek\Orvalin\addons with its size, what the host's library
      was told, and the installer's debug output when it wrote any. Making the
      prefix takes about a minute. Exits 0 when the box says "Addons install
      successful!", 1 for any other outcome. Nothing is left afterwards, also
      when interrupted, unless --keep, which leaves the folder and says where.
      DLL is the stand-in library to register (default: the LogFile.dll
      installed with addon-pack, beside the installer stub). On Windows try is
      refused: there the installer would install the add-on for real.
)"},
};

// Part of the full help only. It is laid out like a section, with the indent but no blank line in
// front, so HelpText puts that line before it. It stays out of kSections because it covers several
// forms of the command line and not one command word that could be looked up.
constexpr const char kHelpAndVersion[] = R"(  addon-pack --help, addon-pack COMMAND --help, addon-pack help [COMMAND]
      Prints this text, or one command's part of it.

  addon-pack --version
      Prints "addon-pack" and its version, and the SHA-256 of the installer
      stub this release ships.
)";

// Unlike the sections, this block starts with a line end: the raw string opens with a line break,
// which gives the blank line that sets it off from whatever was added before. HelpText therefore
// appends it without a separator, and removing that first break would join it to the text above.
constexpr const char kPackageReading[] = R"(
list, verify and extract read a signed installer up to its certificate table,
which list and verify name with its size.

The stub of an installer is the program in front of its package (DataOffset
bytes). list and verify print its SHA-256, the file version of its version
resource, and whether it is the stub this addon-pack release ships. A signed
installer's stub is hashed as before signing: its certificate table entry
read as zero, its CheckSum as the stub's correct one (which the shipped stub
carries).
)";

// Closes every help text, and begins with a line break for the same reason as kPackageReading. The
// exit codes for signals are 128 plus the signal's number, as OnTerminatingSignal computes them on
// POSIX: SIGINT is 2 and gives 130, SIGHUP is 1 and gives 129. SIGPIPE is 13, hence the 141 that a
// shell reports. A change to the exit codes in the interrupt handlers has to be repeated in this
// text.
constexpr const char kCommon[] = R"(
Every command takes -q/--quiet (errors only) and -v/--verbose (create and
extract: each file as it is written); these and -W may also come before the
command, and short flags go together ("-qW"). Options take their value as
"--option VALUE" or "--option=VALUE"; "--" ends the options. Sizes are given
as KiB, MiB or GiB (of 1024) with one decimal and the exact number of bytes.

Exit codes: 0 success, 1 failure (a failed check, an unreadable or unwritable
file, standard output that cannot be written), 2 wrong command line, 128+N when
ended by signal N, after "addon-pack: interrupted" (130 for Ctrl-C; on Windows
130 for Ctrl-C and Ctrl-Break, 129 when the console closes). Standard output whose reader went away (a closed pipe,
as in "addon-pack --help | head -1") ends the program quietly: on Linux by
SIGPIPE (141 in a shell), on Windows with exit code 141 to match.
)";

}  // namespace

// Builds the help for one command, or the whole help when `command` is empty; nullopt means that
// no section has that name, so the caller can tell an unknown command from a text. The pieces are
// joined in a fixed order: intro, sections, help and version, package reading, common lines. "try"
// gives the intro, its section and the common lines; "verify" has the package reading before the
// common lines as well. The words "help" and "--version" have no section and give nullopt.
std::optional<std::string> HelpText(const std::string& command) {
  std::string text = kIntro;
  // An empty command asks for everything and cannot be unknown, so it counts as found before the
  // loop; a named one has to be met in the table first.
  bool found = command.empty();
  for (const Section& section : kSections) {
    // The test for an empty command has to be there: an empty string differs from every name in
    // the table, so without it the full help would lose all its sections. This compares
    // characters, since `command` is a std::string.
    if (!command.empty() && command != section.command) continue;
    // A blank line goes between sections, not before the first, which belongs directly under
    // "Usage:". With five sections the full help gets four of them. Here two pointers are
    // compared, not two texts: `section` refers to the table's own element, so the first entry
    // equals kSections[0] by address and any entry with a different name does not.
    if (found && command.empty() && section.command != kSections[0].command) text += "\n";
    text += section.text;
    // The loop runs on after a match, so two entries with the same name would both be printed,
    // with no blank line between them.
    found = true;
  }
  // Checked before the shared blocks are added, so an unknown name never yields a text made of the
  // intro and the common lines alone.
  if (!found) return std::nullopt;
  // The line end is made a std::string first because two character arrays cannot be joined with +.
  if (command.empty()) text += std::string("\n") + kHelpAndVersion;
  // Shown with the two commands that print the stub's line and the certificate table, and once in
  // the full help, where it follows all the sections instead of being repeated in each.
  if (command.empty() || command == "list" || command == "verify") text += kPackageReading;
  // kCommon ends with a line end, so the finished text does too and can be written out without
  // adding one.
  return text + kCommon;
}

}  // namespace addon::pack
