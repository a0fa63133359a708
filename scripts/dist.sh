#!/usr/bin/env bash
# The release command: sets up a fresh Debian 12 machine (as root), builds the cross and
# host builds, and makes the packages add-on authors download, in build/dist: the Debian
# package addon-pack_<version>_amd64.deb and the Windows zip addon-pack-<version>-win32.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
configure_and_build "$root" "$build" "$(nproc)"
rm -rf "$build/dist"
make_packages "$build/host" "$build/windows" "$build/dist"
ls -l "$build/dist"
