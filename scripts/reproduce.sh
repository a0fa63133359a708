#!/usr/bin/env bash
# The reproducibility check: builds the release a second time, in another folder and at
# another time, and compares every artefact byte for byte with the release command's build
# (build/, or ADDON_BUILD_DIR): Addons_install.exe, addon-pack.exe, addon-pack-gui.exe, the
# stand-in host library LogFile.dll, addon-pack, the Debian package and the Windows zip. Prints each file that differs and where; exits 1 if any does.
#   bash scripts/reproduce.sh              the whole release again, in BUILD/reproduce
#   bash scripts/reproduce.sh --programs   only the programs again, and the packages
#                                          made twice from the first build (what the test
#                                          command runs, in a few minutes)
# With --built, the first build is taken as it is (the test command has just made it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
jobs=$(nproc)
programs_only="" built=""
for option in "$@"; do
  case $option in
    --programs) programs_only=1 ;;
    --built) built=1 ;;
    *) echo "usage: reproduce.sh [--programs] [--built]" >&2; exit 2 ;;
  esac
done

# One date for both builds, taken once: a commit made while they run must not give the
# second build another one.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# shellcheck source=scripts/builds.sh
source "$root/scripts/builds.sh"
if [ -z "$built" ]; then
  bash "$root/scripts/setup.sh"
  configure_and_build "$root" "$build" "$jobs"
fi
second=$build/reproduce
rm -rf "$second"
mkdir -p "$second"
# The second build compiles from nothing (no compiler cache), with the first's -Werror.
werror=""
if grep -q '^ADDON_WERROR:[A-Z]*=ON$' "$build/windows/CMakeCache.txt"; then werror=werror; fi
if [ -n "$programs_only" ]; then
  build_programs "$root" "$second" "$jobs" $werror >"$second/build.log" 2>&1 ||
    { cat "$second/build.log" >&2; exit 1; }
  make_packages "$build/host" "$build/windows" "$second/dist-first" >/dev/null
  sleep 1  # the second packages a second later, so a time taken from the clock shows
  make_packages "$build/host" "$build/windows" "$second/dist" >/dev/null
  first_dist=$second/dist-first
else
  ADDON_COMPILER_CACHE=off CCACHE_DISABLE=1 configure_and_build "$root" "$second" "$jobs" \
    >"$second/build.log" 2>&1 ||
    { cat "$second/build.log" >&2; exit 1; }
  make_packages "$build/host" "$build/windows" "$build/dist" >/dev/null
  make_packages "$second/host" "$second/windows" "$second/dist" >/dev/null
  first_dist=$build/dist
fi

failures=0
for program in windows/installer/Addons_install.exe windows/tools/addon-pack/addon-pack.exe \
               windows/tools/addon-pack-gui/addon-pack-gui.exe windows/stand_in_host/LogFile.dll \
               host/tools/addon-pack/addon-pack; do
  same_bytes "$build/$program" "$second/$program" || failures=$((failures + 1))
done
for package in "$first_dist"/*.deb "$first_dist"/*.zip; do
  same_bytes "$package" "$second/dist/$(basename "$package")" || failures=$((failures + 1))
done
if [ "$failures" != 0 ]; then
  echo "reproduce: $failures artefacts differ; the second build is kept in $second" >&2
  exit 1
fi
echo "reproduce: identical in $build and $second:"
(cd "$second" && sha256sum windows/installer/Addons_install.exe windows/tools/addon-pack/addon-pack.exe \
   windows/tools/addon-pack-gui/addon-pack-gui.exe windows/stand_in_host/LogFile.dll host/tools/addon-pack/addon-pack \
   dist/*.deb dist/*.zip)
rm -rf "$second"
