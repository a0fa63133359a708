#!/usr/bin/env bash
# The long mutation run: builds what is missing, then sends N damaged packages (default
# 500) through the real installer under Wine, in the private prefix, and prints how many
# ran and every package that broke a promise, with what makes it again.
# Usage: scripts/mutate.sh [N]        ADDON_MUTATION_SEED=S reruns the packages of seed S.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
count=${1:-500}
seed=${ADDON_MUTATION_SEED:-$(date +%s)}

bash "$root/scripts/setup.sh" >/dev/null
source "$root/scripts/builds.sh"
configure_and_build "$root" "$build" "$(nproc)" >/dev/null
trap 'WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true' EXIT

log=$build/mutate-$seed.log
echo "mutation run: $count packages, seed $seed (log: $log)"
# Progress every 25 packages; violations as they come.
set +e
ADDON_MUTATIONS=$count ADDON_MUTATION_SEED=$seed \
  "$build/host/tests/e2e/e2e_tests" --gtest_filter='Batches/Mutation.*' 2>&1 | tee "$log" |
  awk '/^\[mutant\]/ { if (++n % 25 == 0) { print "  " n " packages"; fflush() } }
       /^\[violation\]/ { print; fflush() }'
status=${PIPESTATUS[0]}
set -e

ran=$(grep -c '^\[mutant\]' "$log" || true)
bad=$(grep '^\[mutant\]' "$log" | grep -vc '| 0 violation(s) |' || true)
echo "packages run: $ran of $count"
echo "packages with violations: $bad"
if [ "$bad" != 0 ]; then
  grep '^\[mutant\]' "$log" | grep -v '| 0 violation(s) |'
  grep '^\[violation\]' "$log"
  echo "to run one again: ADDON_MUTATION_SEED=$seed ADDON_MUTATION_INDEX=<index>" \
       "$build/host/tests/e2e/e2e_tests --gtest_filter='Batches/Mutation.*'"
  exit 1
fi
if [ "$ran" != "$count" ] || [ "$status" != 0 ]; then
  echo "the run did not finish cleanly (exit code $status); see $log"
  exit 1
fi
