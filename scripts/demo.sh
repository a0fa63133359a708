#!/usr/bin/env bash
# The main job: builds everything, packs the sample add-on in examples/ with addon-pack,
# registers a sample host (with the test double of its LogFile.dll) in the private Wine
# prefix, runs the installer, and shows what happened. With a DISPLAY the real message
# box appears and waits for OK; without one the run goes on headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
demo=$build/demo
export WINEPREFIX=$build/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
configure_and_build "$root" "$build" "$(nproc)" >/dev/null
trap 'wineserver -k 2>/dev/null || true' EXIT

winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

echo "== 1. Pack examples/sample-addon"
rm -rf "$demo"
mkdir -p "$demo/host" "$demo/Documents" "$demo/cwd"
"$build/host/tools/addon-pack/addon-pack" create --stub "$build/windows/driver/Addons_install.exe" \
  --name "clip saver" --version 1.2 --kind add --folder clip-saver \
  --out "$demo/Addons_install.exe" "$root/examples/sample-addon"
"$build/host/tools/addon-pack/addon-pack" list "$demo/Addons_install.exe"
"$build/host/tools/addon-pack/addon-pack" verify "$demo/Addons_install.exe"

echo
echo "== 2. Register a sample host (install folder with the LogFile.dll double) and the documents folder"
cp "$build/windows/tests/logfile_double/LogFile.dll" "$demo/host/LogFile.dll"
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5B2E9C17-3F60-4D8A-9E41-B7C0A2F3D958}_is1'
wine reg add "$key" /v InstallLocation /t REG_SZ /d "$(winpath "$demo/host")\\" /f /reg:64 >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
  /v Personal /t REG_SZ /d "$(winpath "$demo/Documents")" /f >/dev/null 2>&1
echo "InstallLocation = $(winpath "$demo/host")\\"
echo "Personal        = $(winpath "$demo/Documents")"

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
echo "Calls the host's LogFile.dll (test double) received:"
if [ -f "$demo/host/LogFile.calls" ]; then sed 's/^/  /' "$demo/host/LogFile.calls"; else echo "  (none)"; fi
