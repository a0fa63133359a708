#!/usr/bin/env bash
# The test command: sets up a fresh Debian 12 machine (as root), builds the host and
# cross builds and the fuzz build, makes the private Wine prefix and a copy of it for each
# ctest job (the end-to-end scenarios' slots), runs every test through one ctest, and ends
# the prefixes' wineservers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
trap 'end_wineservers "$build"' EXIT
configure_and_build "$root" "$build" "$jobs" fuzz
make_wine_slots "$root" "$build" "$jobs"

ctest --test-dir "$build/host" --output-on-failure -j "$jobs" "$@"
