#!/usr/bin/env bash
# The test command: sets up a fresh Debian 12 machine (as root), builds the host and
# cross builds and the fuzz build, makes the private Wine prefix, and runs every test
# through one ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
configure_and_build "$root" "$build" "$jobs" fuzz
trap 'WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true' EXIT

ctest --test-dir "$build/host" --output-on-failure -j "$jobs" "$@"
