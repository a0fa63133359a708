#!/usr/bin/env bash
# The packer's window under Wine, on an X server of its own (Xvfb), in a prefix of its own
# at DPI dots per inch: started with an add-on folder on its command line, as dropping the
# folder on its icon does, it proposes the install folder and the output; a Build writes
# the bytes `addon-pack create` writes for the same values, and the copied command line,
# run by cmd.exe, writes them again, and copies the form as it is now; a folder with a
# refused name lists the problem and writes nothing; a folder typed that is not there
# clears the proposals and is not remembered; the installer's identity (publisher,
# copyright, icon) given in the form builds what create builds with those flags, and list
# shows it; an output that cannot be written is named in the failure and not remembered;
# Cancel, Esc and the close box in the middle of packing leave no file (Esc leaves the window open); started again on the folder it fills in the
# values last built with; started on a path that is not there it says so; a folder with a
# project file shows the file's values, and Save project file writes the form back into it,
# keeping its comments; names beyond ASCII get the system's code page; no library planted
# beside it or in its current folder is loaded. A screenshot of each state is left in
# WORK/shots.
# Usage: window_test.sh SOURCE WINDOWS_BUILD TEMPLATE_PREFIX WORK DPI
#
# One window_driver.exe works the window through every step (a Wine start costs seconds
# under emulation): it reads the steps from a pipe and answers each, and it starts the
# window's program and the command-line runs the window is compared with. Every wait polls
# for the state it names; ADDON_TIME_SCALE (1 unless set) scales the limits, which are
# there against hangs only.
set -euo pipefail
source=$1 windows=$2 template=$3 work=$4 dpi=$5

fail() { echo "FAILED: $*" >&2; exit 1; }
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
seconds() { awk -v s="${ADDON_TIME_SCALE:-1}" -v n="$1" 'BEGIN { printf "%d", n * s }'; }

prefix=$work/prefix
# Wine reads Unix names as UTF-8 and takes 1252 for the ANSI code page under this locale,
# whatever the caller's.
export LC_ALL=C.UTF-8
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=''
cleanup() {
  if [ -f "$prefix/system.reg" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display number no other server holds: the one whose lock file names our server (two
# tests may start a server on one number at once; the loser exits).
ours() { [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$1-lock")" = "$xvfb_pid" ] && [ -S "/tmp/.X11-unix/X$1" ]; }
for display in $(seq 90 189); do
  [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq "$(seconds 300)"); do
    ours "$display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$xvfb_pid" 2>/dev/null && ours "$display" && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=''
done
[ -n "$xvfb_pid" ] || fail "no display for Xvfb"
export DISPLAY=:$display

rm -rf "$work"
mkdir -p "$work/bin" "$work/out" "$work/shots" "$work/addons"
# The copy's server starts here, with DISPLAY set, so its desktop draws on this display.
# (The prefix script also turns the X11 driver's window manager off: Wine draws the frames.)
"$source/tests/wine/make-prefix.sh" "$prefix" "$template" >/dev/null
# The installed layout: the stub beside the programs, where the window looks for it.
cp "$windows/tools/addon-pack-gui/addon-pack-gui.exe" "$windows/tools/addon-pack/addon-pack.exe" \
   "$windows/installer/Addons_install.exe" "$windows/tests/gui/window_driver.exe" "$work/bin/"

# The dialog font (Tahoma, for "MS Shell Dlg 2") and the caption buttons' glyphs (Marlett)
# are Wine's own fonts (Debian's fonts-wine), which this Wine does not look for in their
# folder: in the prefix's Fonts folder it finds them.
cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
# The DPI is the user's setting (the 64-bit reg.exe starts without the 32-bit loader). The
# prefix's desktop process started with the old settings: a new server starts afresh.
/usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  </dev/null >/dev/null 2>&1
wineserver -k
wineserver -w

# The driver: steps in on one pipe, answers out on the other (named pipes: a coprocess's
# are closed in subshells); what it and the programs it runs print on their error streams
# goes to driver.log.
mkfifo "$work/steps" "$work/answers"
wine "$work/bin/window_driver.exe" --limit "$(seconds 300)" <"$work/steps" >"$work/answers" 2>"$work/driver.log" &
driver_pid=$!
exec {to_driver}>"$work/steps" {from_driver}<"$work/answers"
# drive [-w TITLE] STEP [FIELD]...: one step (window_driver.cpp lists them); prints what it
# shows, and fails as the step fails.
drive() {
  local field line
  for field in "$@"; do
    [[ $field != *[$'\t\n']* ]] || fail "a step's field holds a tab or a line break: $field"
  done
  (IFS=$'\t'; printf '%s\n' "$*") >&"$to_driver"
  while IFS= read -r -u "$from_driver" line; do
    line=${line%$'\r'}
    case $line in
      '| '*) printf '%s\n' "${line#| }" ;;
      ok) return 0 ;;
      *) echo "window_driver: ${line#failed$'\t'}" >&2; return 1 ;;
    esac
  done
  fail "window_driver ended: $(cat "$work/driver.log")"
}
# shot NAME [TITLE]: a picture of the window once it has painted all of it; X shows what
# Wine drew a moment later, so pictures are taken until two in a row agree.
shot() {
  local title=${2:-Orvalin add-on packer} rect picture=$work/shots/$1
  drive -w "$title" painted
  rect=$(drive -w "$title" rect)
  import -window root -crop "$rect" "$picture.ppm"
  for _ in $(seq "$(seconds 100)"); do
    mv "$picture.ppm" "$picture.before.ppm"
    import -window root -crop "$rect" "$picture.ppm"
    cmp -s "$picture.ppm" "$picture.before.ppm" && break
  done
  convert "$picture.ppm" "$picture.png"
  rm -f "$picture.ppm" "$picture.before.ppm"
}
# snap NAME: one picture of the window as it is, for a window that keeps changing.
snap() { import -window root -crop "$(drive rect)" "$work/shots/$1.png"; }
expect_text() {
  local id=$1 want=$2 got
  got=$(drive text "$id")
  [ "$got" = "$want" ] || fail "control $id holds \"$got\", not \"$want\""
}
# open_window ARGUMENT: the window's program started on ARGUMENT; a folder's values are in
# the form once the window says so.
open_window() {
  drive start "$(windows_path "$work/bin/addon-pack-gui.exe")" "$(windows_path "$1")"
  drive wait
  if [ -d "$1" ]; then drive wait-text $STATUS "Fill in"; fi
}
# close_window: closed as a user closes it, and its program ends without an error.
close_window() {
  drive close
  drive end || fail "the window's program ended with an error"
}
# addon_pack ARG...: addon-pack.exe run from the programs' folder.
addon_pack() { drive run "$(windows_path "$work/bin/addon-pack.exe")" "$@"; }
# Control identifiers (tools/addon-pack-gui/resource.h).
FOLDER=1001 BROWSE=1002 NAME=1003 VERSION=1004 KIND=1005 INSTALL_FOLDER=1007 LEVEL=1009 OUTPUT=1010
CODE_PAGE=1008 MESSAGES=1013 MESSAGE_DETAIL=1041 STOP=1015 STATUS=1016 COPY_COMMAND=1018 SAVE_PROJECT=1028 BUILD=1
PUBLISHER=1030 COPYRIGHT=1032 ICON_FILE=1034
INSTALLER_TEXT=2002 VERIFY=2003

# The add-on: a few files, one of them big enough to compress for a moment.
addon="$work/addons/clip saver"
mkdir -p "$addon/skins"
echo "read me" > "$addon/readme.txt"
echo "[dark]" > "$addon/skins/dark.ini"
head -c 3000000 /dev/urandom > "$addon/skins/big.bin"

open_window "$addon"
expect_text $INSTALL_FOLDER "clip saver"
expect_text $OUTPUT "$(windows_path "$work/addons")\\clip saver-setup.exe"
name='clip "saver" & co'
drive set $NAME "$name"
drive set $VERSION 1.2
drive set $KIND element
drive choose $LEVEL 6
shot form
drive click $BUILD
drive wait-text $STATUS Wrote || fail "no installer written: $(drive list $MESSAGES)"
shot written
window_output="$work/addons/clip saver-setup.exe"
[ -f "$window_output" ] || fail "the window wrote no installer"
mv "$window_output" "$work/out/by-window.exe"

# Resized, the list and the fields grow with the window and the buttons keep to its
# corner; it cannot be made smaller than its first size.
size_of() { drive rect "$@" | sed 's/+.*//'; }
first=$(size_of) list=$(size_of $MESSAGES)
drive resize $(( ${first%x*} + 200 )) $(( ${first#*x} + 100 ))
[ "$(size_of $MESSAGES)" = "$(( ${list%x*} + 200 ))x$(( ${list#*x} + 100 ))" ] ||
  fail "the message list is $(size_of $MESSAGES) in a window 200x100 larger; it was $list"
shot resized
drive resize 100 100
[ "$(size_of)" = "$first" ] || fail "the window was made $(size_of), smaller than its first size $first"

# The same values on addon-pack's command line, the output of the same file name (which the
# installer's version resource names).
mkdir -p "$work/out/by-command"
addon_pack create --name "$name" --version 1.2 --kind element --folder "clip saver" \
  --level 6 --out "$(windows_path "$work/out/by-command/clip saver-setup.exe")" "$(windows_path "$addon")"
cmp "$work/out/by-window.exe" "$work/out/by-command/clip saver-setup.exe" ||
  fail "the window's installer differs from addon-pack create's"

# The copied command line, as cmd.exe runs it, from the programs' folder.
drive click $COPY_COMMAND
drive wait-text $STATUS Copied
command_line=$(drive clipboard)
printf '@cd /d %s\r\n%s\r\n' "$(windows_path "$work/bin")" "$command_line" > "$work/copied.cmd"
drive run cmd /c "$(windows_path "$work/copied.cmd")"
cmp "$work/out/by-window.exe" "$window_output" || fail "the copied command line ($command_line) wrote other bytes"
# What is copied is the form as it is now, not as it was last built.
drive set $VERSION 1.3
drive click $COPY_COMMAND
drive wait-text $STATUS "--version 1.3"
grep -qF -- "--version 1.3 " <<<"$(drive clipboard)" || fail "the copied command line is not the form's: $(drive clipboard)"
drive set $VERSION 1.2

# list_installer INSTALLER OUT: what the Windows addon-pack list says of INSTALLER, run by
# cmd.exe, in OUT.
list_installer() {
  printf '@"%s" list "%s" > "%s"\r\n' "$(windows_path "$work/bin/addon-pack.exe")" \
    "$(windows_path "$1")" "$(windows_path "$2")" > "$work/list.cmd"
  drive run cmd /c "$(windows_path "$work/list.cmd")"
}

# The installer's identity: Publisher, Copyright and an icon in the form build the bytes
# addon-pack create builds with the same flags (the output of the same file name), the copied
# command line names them, and addon-pack list shows them on its identity line.
cp "$source/win32/resources/addon.ico" "$work/addons/clip.ico"
drive set $PUBLISHER "Clip Works"
drive set $COPYRIGHT "(c) 2026 Clip Works"
drive set $ICON_FILE "$(windows_path "$work/addons/clip.ico")"
rm -f "$window_output"
drive click $BUILD
drive wait-text $STATUS Wrote || fail "no branded installer written: $(drive list $MESSAGES)"
shot branded
mv "$window_output" "$work/out/branded-window.exe"
mkdir -p "$work/out/by-command/branded"
addon_pack create --name "$name" --version 1.2 --kind element --folder "clip saver" --level 6 \
  --publisher "Clip Works" --copyright "(c) 2026 Clip Works" --icon "$(windows_path "$work/addons/clip.ico")" \
  --out "$(windows_path "$work/out/by-command/branded/clip saver-setup.exe")" "$(windows_path "$addon")"
cmp "$work/out/branded-window.exe" "$work/out/by-command/branded/clip saver-setup.exe" ||
  fail "the window's branded installer differs from addon-pack create's with --publisher, --copyright and --icon"
cmp -s "$work/out/branded-window.exe" "$work/out/by-window.exe" && fail "the identity changed nothing in the installer"
drive click $COPY_COMMAND
drive wait-text $STATUS "--publisher"
command_line=$(drive clipboard)
printf '@cd /d %s\r\n%s\r\n' "$(windows_path "$work/bin")" "$command_line" > "$work/copied.cmd"
drive run cmd /c "$(windows_path "$work/copied.cmd")"
cmp "$work/out/branded-window.exe" "$window_output" || fail "the copied command line ($command_line) wrote other bytes"
list_installer "$work/out/branded-window.exe" "$work/branded-list.txt"
grep -q '^Identity: .*, publisher "Clip Works", copyright "(c) 2026 Clip Works", icon [0-9]' "$work/branded-list.txt" ||
  fail "addon-pack list does not show the form's identity: $(cat "$work/branded-list.txt")"

# A refused name: the problem is listed and nothing is written.
refused=$work/addons/refused
mkdir -p "$refused"
echo "x" > "$refused/notes."
drive set $FOLDER "$(windows_path "$refused")"
drive set $OUTPUT "$(windows_path "$work/out/refused-setup.exe")"
drive click $BUILD
drive wait-text $STATUS "nothing written"
drive list $MESSAGES > "$work/problems.txt"
grep -q "^Problem	.*notes\." "$work/problems.txt" || fail "no problem names notes.: $(cat "$work/problems.txt")"
# A row, selected, is shown whole below the list, however long.
drive select $MESSAGES 0
first_message=$(head -n 1 "$work/problems.txt")
expect_text $MESSAGE_DETAIL "${first_message%%	*}: ${first_message#*	}"
shot problems
[ ! -e "$work/out/refused-setup.exe" ] || fail "a refused folder was packed"

# A folder typed that is not there: the last folder's proposals go, and a build of it
# leaves no section for it among the remembered forms.
drive set $FOLDER "$(windows_path "$work/addons/missing")"
drive focus $FOLDER
drive focus $NAME
drive wait-text $STATUS "There is no folder"
for id in $NAME $INSTALL_FOLDER $OUTPUT; do expect_text $id ""; done
drive set $NAME missing
drive set $INSTALL_FOLDER missing
drive set $OUTPUT "$(windows_path "$work/out/missing-setup.exe")"
drive click $BUILD
drive wait-text $STATUS "nothing written"
settings=$(find "$prefix/drive_c/users" -name addon-pack-gui.ini | head -n 1)
[ -n "$settings" ] || fail "no remembered forms were written"
if grep -qi "missing" "$settings"; then fail "a folder that is not there was remembered: $(cat "$settings")"; fi

# An output that cannot be written: the error names it, not a scratch file beside it, and
# the folder keeps the output last written (checked when the window is started again).
drive set $FOLDER "$(windows_path "$addon")"
drive set $NAME "$name"
drive set $INSTALL_FOLDER "clip saver"
drive set $OUTPUT "$(windows_path "$work/no-such-folder")\\clip-setup.exe"
drive set $STATUS ""  # the last build's "nothing written" is no answer
drive click $BUILD
drive wait-text $STATUS "nothing written"
said="$(drive text $STATUS) $(drive list $MESSAGES)"
grep -qF 'no-such-folder\clip-setup.exe"' <<<"$said" || fail "the failure does not name the output: $said"
if grep -qi '\.tmp' <<<"$said"; then fail "the failure names a scratch file: $said"; fi

# Cancel while packing, by the Cancel button and by Esc (the window stays), and the close
# box (the build is cancelled first): nothing is left in the output's folder, scratch
# files included.
big=$work/addons/big
mkdir -p "$big"
for i in 1 2 3 4 5 6; do head -c 16000000 /dev/urandom > "$big/part$i.bin"; done
mkdir -p "$work/cancelled"
drive set $FOLDER "$(windows_path "$big")"
drive set $OUTPUT "$(windows_path "$work/cancelled/big-setup.exe")"
drive click $BUILD
drive wait-progress
snap packing
drive click $STOP
drive wait-text $STATUS Cancelled
[ -z "$(ls -A "$work/cancelled")" ] || fail "Cancel left files: $(ls -A "$work/cancelled")"
drive click $BUILD
drive wait-progress
drive escape
drive wait-text $STATUS Cancelled
drive wait || fail "Esc during a build closed the window"
[ -z "$(ls -A "$work/cancelled")" ] || fail "Esc left files: $(ls -A "$work/cancelled")"
drive click $BUILD
drive wait-progress
drive close-box
drive end || fail "the window's program ended with an error"
[ -z "$(ls -A "$work/cancelled")" ] || fail "closing during a build left files: $(ls -A "$work/cancelled")"

# open_installer INSTALLER READY SHOWN...: the window started on INSTALLER, once its text
# holds READY; fails unless the text holds every SHOWN too.
open_installer() {
  local installer=$1 ready=$2 listing shown
  shift 2
  open_window "$installer"
  drive -w "Add-on installer" wait
  drive -w "Add-on installer" wait-text $INSTALLER_TEXT "$ready"
  listing=$(drive -w "Add-on installer" text $INSTALLER_TEXT)
  for shown in "$@"; do
    grep -qF "$shown" <<<"$listing" || fail "the window of ${installer##*/} does not show $shown: $listing"
  done
}

# Started on an installer, it shows what addon-pack list says of it, and verifies it.
open_installer "$work/out/by-window.exe" "skins\\big.bin" "$name" "readme.txt" "sha256"
# It opens with the focus on Close, none of the text selected, and resizes.
[ "$(drive -w "Add-on installer" focused)" = 2 ] ||
  fail "the installer window opens with the focus on $(drive -w "Add-on installer" focused), not Close"
installer_size_of() { drive -w "Add-on installer" rect "$@" | sed 's/+.*//'; }
installer_size=$(installer_size_of) installer_text=$(installer_size_of $INSTALLER_TEXT)
drive -w "Add-on installer" resize $(( ${installer_size%x*} + 120 )) $(( ${installer_size#*x} + 80 ))
[ "$(installer_size_of $INSTALLER_TEXT)" = "$(( ${installer_text%x*} + 120 ))x$(( ${installer_text#*x} + 80 ))" ] ||
  fail "the installer's text is $(installer_size_of $INSTALLER_TEXT) in a window 120x80 larger; it was $installer_text"
drive -w "Add-on installer" click $VERIFY
drive -w "Add-on installer" wait-text $INSTALLER_TEXT "OK: 3 entries"
shot installer "Add-on installer"
drive -w "Add-on installer" close
close_window

# A damaged installer (bytes of skins\big.bin's data turned over): every entry is shown,
# the damage marked at its entry, as addon-pack list shows it.
python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(len(data) - 1500000, len(data) - 1499960): data[i] ^= 0xFF
open(sys.argv[2], "wb").write(data)' "$work/out/by-window.exe" "$work/out/damaged.exe"
open_installer "$work/out/damaged.exe" "[damaged:" "readme.txt" 'skins\big.bin  [damaged: entry 2' 'skins\dark.ini'
shot damaged "Add-on installer"
drive -w "Add-on installer" close
close_window

# Started again on the first folder, it fills in the values last built with for it, and
# the output last written.
open_window "$addon"
expect_text $NAME "$name"
expect_text $KIND element
expect_text $LEVEL 6
expect_text $OUTPUT "$(windows_path "$work/addons")\\clip saver-setup.exe"
expect_text $PUBLISHER "Clip Works"
expect_text $ICON_FILE "$(windows_path "$work/addons/clip.ico")"
close_window

# Started on a path that is not there, it says so in the packer window, and opens no
# installer window.
open_window "$work/addons/not-there"
drive wait-text $STATUS "There is no folder or installer"
drive wait-enabled $BUILD
if drive -w "Add-on installer" rect >/dev/null 2>&1; then fail "a missing path opened the installer window"; fi
expect_text $STATUS "There is no folder or installer \"$(windows_path "$work/addons/not-there")\"."
close_window

# A folder with a project file: the form shows the file's values (its relative out joined to
# the folder, the proposals for what it lacks), and Save project file writes the form back:
# the changed value in its line, the lacking keys added, comments, order and excludes kept.
project=$work/addons/project
mkdir -p "$project"
echo "p" > "$project/notes.txt"
printf '; kept as it is\r\n[addon]\r\nname = from the file\r\nversion = 3\r\nexclude = *.psd\r\nlevel = 2\r\nout = ..\\project-setup.exe\r\n' \
  >"$project/addon-pack.ini"
open_window "$project"
expect_text $NAME "from the file"
expect_text $VERSION 3
expect_text $LEVEL 2
expect_text $INSTALL_FOLDER project
expect_text $OUTPUT "$(windows_path "$project")\\..\\project-setup.exe"
drive set $VERSION 4
drive click $SAVE_PROJECT
drive wait-text $STATUS Saved
shot project
close_window
printf '; kept as it is\r\n[addon]\r\nname = from the file\r\nversion = 4\r\nexclude = *.psd\r\nlevel = 2\r\nout = ..\\project-setup.exe\r\nkind = add\r\nfolder = project\r\n' \
  >"$work/project-expected.ini"
cmp "$project/addon-pack.ini" "$work/project-expected.ini" ||
  fail "Save project file wrote: $(cat -A "$project/addon-pack.ini")"

# A build from a folder with a project file: the file's excludes hold, and a value the form
# clears is cleared for the build too, though the file gives it (the window builds what it
# shows).
cleared=$work/addons/cleared
mkdir -p "$cleared"
echo "c" > "$cleared/notes.txt"
echo "layers" > "$cleared/art.psd"
printf '[addon]\r\nname = cleared\r\nversion = 1\r\npublisher = From The File\r\nexclude = *.psd\r\n' \
  >"$cleared/addon-pack.ini"
open_window "$cleared"
expect_text $PUBLISHER "From The File"
drive set $PUBLISHER ""
drive set $OUTPUT "$(windows_path "$work/out/cleared.exe")"
drive click $BUILD
drive wait-text $STATUS Wrote || fail "no installer written from the project folder: $(drive list $MESSAGES)"
close_window
list_installer "$work/out/cleared.exe" "$work/cleared-list.txt"
grep -q '^Identity: .*, no publisher' "$work/cleared-list.txt" ||
  fail "the publisher the form cleared came from the project file: $(cat "$work/cleared-list.txt")"
grep -q 'notes\.txt' "$work/cleared-list.txt" || fail "no notes.txt in: $(cat "$work/cleared-list.txt")"
if grep -q 'art\.psd' "$work/cleared-list.txt"; then
  fail "the project file's exclude did not hold: $(cat "$work/cleared-list.txt")"
fi

# Names beyond ASCII: the code page list comes on with the system's (1252 under this Wine's
# locale), and the installer is addon-pack create's with that --codepage.
accented=$work/addons/$'caf\xc3\xa9'
mkdir -p "$accented"
echo "m" > "$accented/"$'men\xc3\xbc.txt'
open_window "$accented"
expect_text $CODE_PAGE "1252 - Western European"
expect_text $INSTALL_FOLDER "$(basename "$accented")"
drive set $VERSION 2
drive set $OUTPUT "$(windows_path "$work/out/accented-window.exe")"
drive click $BUILD
drive wait-text $STATUS Wrote || fail "no installer written: $(drive list $MESSAGES)"
close_window
addon_pack create --name "$(basename "$accented")" --version 2 --kind add \
  --folder "$(basename "$accented")" --codepage 1252 \
  --out "$(windows_path "$work/out/by-command/accented-window.exe")" "$(windows_path "$accented")"
cmp "$work/out/accented-window.exe" "$work/out/by-command/accented-window.exe" ||
  fail "the window's installer of names beyond ASCII differs from addon-pack create --codepage 1252's"

# Planted libraries: copies of planted.dll (loaded, it leaves <its name>.loaded beside
# itself) beside the program and in its current folder, under the name of every library the
# window's process loads under Wine (from a +loaddll trace of a start, Browse and Build) and
# of libraries planted copies usually take. Wine prefers its own libraries to a copy a search
# finds, where Windows takes the first found of any library that is no KnownDLL: for the
# libraries loaded after the program's first line the copies are made preferred here
# ("native first"), as Windows would take them. The ones loaded before it (the program's
# imports and theirs) are KnownDLLs, which Windows loads from System32 whatever lies beside
# a program.
planted=$work/planted
mkdir -p "$planted/bin" "$planted/cwd"
cp "$work/bin/addon-pack-gui.exe" "$work/bin/Addons_install.exe" "$planted/bin/"
load_time_libraries="advapi32.dll gdi32.dll kernel32.dll kernelbase.dll msvcrt.dll ntdll.dll sechost.dll
  ucrtbase.dll user32.dll win32u.dll"
run_time_libraries="combase.dll comctl32.dll comdlg32.dll compstui.dll cryptbase.dll dwmapi.dll explorerframe.dll
  imm32.dll msimg32.dll ole32.dll oleaut32.dll propsys.dll rpcrt4.dll shcore.dll shell32.dll shlwapi.dll
  uxtheme.dll version.dll winspool.drv zlib1.dll"
for folder in "$planted/bin" "$planted/cwd"; do
  for library in $load_time_libraries $run_time_libraries; do
    cp "$windows/tests/planted_library/planted.dll" "$folder/$library"
  done
done
native_first=$(echo $run_time_libraries | sed 's/\.dll//g; s/ /,/g')=n,b
drive env WINEDLLOVERRIDES "$WINEDLLOVERRIDES;$native_first"
drive cd "$(windows_path "$planted/cwd")"
open_window "$addon"
drive click $BROWSE
drive -w "Add-on folder" wait
drive -w "Add-on folder" close
drive set $OUTPUT "$(windows_path "$work/out/planted-setup.exe")"
drive click $BUILD
drive wait-text $STATUS Wrote || fail "no installer written beside planted libraries: $(drive list $MESSAGES)"
close_window
drive env WINEDLLOVERRIDES "$WINEDLLOVERRIDES"
drive cd ""
loaded=$(cd "$planted" && find . -name '*.loaded' | sort | tr '\n' ' ')
[ -z "$loaded" ] || fail "the window loaded planted libraries: $loaded"

exec {to_driver}>&-
wait "$driver_pid" || fail "window_driver ended with an error: $(cat "$work/driver.log")"
echo "the window at $dpi DPI: proposals, byte-identical build, copied command line, the installer's identity," \
     "problems, a missing folder," \
     "an output that cannot be written, Cancel, Esc and the close box during a build, remembered values, a missing" \
     "start path, project file, code page, no planted library loaded"
