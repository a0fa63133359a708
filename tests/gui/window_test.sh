#!/usr/bin/env bash
# The packer's window under Wine, on an X server of its own (Xvfb), in a prefix of its own
# at DPI dots per inch: started with an add-on folder on its command line, as dropping the
# folder on its icon does, it proposes the install folder and the output; a Build writes
# the bytes `addon-pack create` writes for the same values, and the copied command line,
# run by cmd.exe, writes them again; a folder with a refused name lists the problem and
# writes nothing; Cancel in the middle of packing leaves no file; started again on the
# folder it fills in the values last built with; a folder with a project file shows the
# file's values, and Save project file writes the form back into it, keeping its comments;
# names beyond ASCII get the system's code page. A screenshot of each state is left in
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
FOLDER=1001 NAME=1003 VERSION=1004 KIND=1005 INSTALL_FOLDER=1007 LEVEL=1009 OUTPUT=1010
CODE_PAGE=1008 MESSAGES=1013 STOP=1015 STATUS=1016 COPY_COMMAND=1018 SAVE_PROJECT=1028 BUILD=1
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
shot problems
[ ! -e "$work/out/refused-setup.exe" ] || fail "a refused folder was packed"

# Cancel while packing: nothing is left in the output's folder, scratch files included.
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
close_window

# Started on an installer, it shows what addon-pack list says of it, and verifies it.
open_window "$work/out/by-window.exe"
drive -w "Add-on installer" wait
drive -w "Add-on installer" wait-text $INSTALLER_TEXT "skins\\big.bin"
listing=$(drive -w "Add-on installer" text $INSTALLER_TEXT)
for shown in "$name" "readme.txt" "sha256"; do
  grep -qF "$shown" <<<"$listing" || fail "the installer window does not show $shown: $listing"
done
drive -w "Add-on installer" click $VERIFY
drive -w "Add-on installer" wait-text $INSTALLER_TEXT "OK: 3 entries"
shot installer "Add-on installer"
drive -w "Add-on installer" close
close_window

# Started again on the first folder, it fills in the values last built with for it.
open_window "$addon"
expect_text $NAME "$name"
expect_text $KIND element
expect_text $LEVEL 6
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

exec {to_driver}>&-
wait "$driver_pid" || fail "window_driver ended with an error: $(cat "$work/driver.log")"
echo "the window at $dpi DPI: proposals, byte-identical build, copied command line, problems, Cancel, remembered values, project file, code page"
