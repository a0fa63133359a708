#!/usr/bin/env bash
# The main job: builds what it runs (the installer stub, the packer and the stand-in host
# library LogFile.dll), packs the sample add-on in examples/ with addon-pack,
# registers a sample host (with the stand-in as its LogFile.dll) in the private Wine
# prefix, runs the installer, and shows what happened. With a DISPLAY the real message
# box appears and waits for OK; without one the run goes on headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
demo=$build/demo

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
source "$root/scripts/wine-env.sh"
jobs=$(nproc)
# The prefix is made while the programs compile; a build configured before is not
# configured again (its make run does that when a CMakeLists.txt has changed).
mkdir -p "$build"
make_prefix "$root" "$build/wineprefix" >"$build/wineprefix.log" 2>&1 &
prefix_job=$!
{ configure_once "$root" "$build" "$jobs" &&
  build_targets "$root" "$build" "$jobs" "Addons_install stand_in_logfile" addon-pack; } >"$build/demo-build.log" 2>&1 ||
  { cat "$build/demo-build.log" >&2; exit 1; }
wait "$prefix_job" || { cat "$build/wineprefix.log" >&2; exit 1; }
use_prefix "$build/wineprefix"
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== 1. Pack examples/sample-addon"
rm -rf "$demo"
mkdir -p "$demo/cwd"
"$build/host/tools/addon-pack/addon-pack" create --stub "$build/windows/installer/Addons_install.exe" \
  --name "clip saver" --version 1.2 --kind add --folder clip-saver \
  --out "$demo/Addons_install.exe" "$root/examples/sample-addon"
"$build/host/tools/addon-pack/addon-pack" list "$demo/Addons_install.exe"
"$build/host/tools/addon-pack/addon-pack" verify "$demo/Addons_install.exe"

echo
echo "== 2. Register a sample host (install folder with the stand-in LogFile.dll) and the documents folder"
register_sample_host "$demo/host" "$demo/Documents" \
  "$build/windows/stand_in_host/LogFile.dll" >/dev/null 2>&1
echo "InstallLocation = $(windows_path "$demo/host")\\"
echo "Personal        = $(windows_path "$demo/Documents")"

echo
echo "== 3. Run the installer"
set +e
(cd "$demo/cwd" && WINEDEBUG=+pid,+relay wine "$demo/Addons_install.exe" </dev/null >/dev/null 2>"$demo/relay.log")
code=$?
set -e

echo
echo "== 4. What happened"
grep -E ':Call user32\.MessageBoxA\(' "$demo/relay.log" |
  sed -E 's/.*MessageBoxA\([0-9a-f]+,[0-9a-f]+ "(.*)",[0-9a-f]+ "(.*)",([0-9a-f]+)\).*/Message box: "\1"  (caption "\2", flags \3)/'
echo "Exit code: $code"
echo "Installed files:"
(cd "$demo/Documents" && find . -mindepth 1 | sort | sed 's/^\.\//  /')
echo "Calls the host's LogFile.dll (the stand-in) received:"
if [ -f "$demo/host/LogFile.calls" ]; then sed 's/^/  /' "$demo/host/LogFile.calls"; else echo "  (none)"; fi
