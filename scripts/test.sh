#!/usr/bin/env bash
# The test command: sets up a fresh Debian 12 machine (as root), builds the host and
# cross builds and the fuzz build while it makes the private Wine prefix and a copy of it
# for each ctest job (the end-to-end scenarios' slots), runs every test through one ctest,
# and ends the prefixes' wineservers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
# The tests' time limits only catch hangs: 3 times their base, more on a machine that is
# busy already (twice the load per core, and one).
load=$(cut -d' ' -f1 /proc/loadavg)
ADDON_TIME_SCALE=${ADDON_TIME_SCALE:-$(awk -v l="$load" -v c="$jobs" \
  'BEGIN { s = int(2 * l / c + 0.999) + 1; print (s < 3 ? 3 : s) }')}
export ADDON_TIME_SCALE
echo "time limits scaled by $ADDON_TIME_SCALE (load $load on $jobs cores)"

mkdir -p "$build"
# The prefixes are made while the builds compile; their output is shown once they are ready.
{ make_prefix "$root" "$build/wineprefix" && make_wine_slots "$root" "$build" "$jobs"; } \
  >"$build/wineprefixes.log" 2>&1 &
prefixes=$!
trap 'kill "$prefixes" 2>/dev/null || true; end_wineservers "$build"' EXIT
configure_builds "$root" "$build" "$jobs" fuzz werror
build_targets "$root" "$build" "$jobs" all all fuzz
wait "$prefixes" || { cat "$build/wineprefixes.log" >&2; exit 1; }
cat "$build/wineprefixes.log"

restore_test_costs "$build/host"
status=0
ctest --test-dir "$build/host" --output-on-failure -j "$jobs" "$@" || status=$?
keep_test_costs "$build/host"
exit "$status"
