#!/usr/bin/env bash
# Long fuzzing of the package format code: builds the fuzz build (build/fuzz) if needed, then
# runs every libFuzzer target for SECONDS each (default 600), as many at a time as there are
# cores. Each target grows its own corpus in build/fuzz-corpus/<target>, started from the seeds
# in tests/fuzz/corpus and kept between runs; crash inputs land in build/fuzz-corpus/crashes,
# logs in build/fuzz-corpus/logs. Prints the executions each target reached.
# Usage: bash scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
seconds=${1:-600}
jobs=$(nproc)
# Every target with a seed corpus: tests/fuzz/corpus/<target>/.
targets=()
for dir in "$root"/tests/fuzz/corpus/*/; do
  dir=${dir%/}
  targets+=("${dir##*/}")
done

bash "$root/scripts/setup.sh"
source "$root/scripts/builds.sh"
build_fuzz "$root" "$build" "$jobs"

out=$build/fuzz-corpus
mkdir -p "$out/crashes" "$out/logs"

# Runs one target; its exit code goes to logs/<target>.rc, since `wait -n` would lose it.
fuzz_one() {
  local target=$1 rc=0
  mkdir -p "$out/$target"
  cp -n "$root/tests/fuzz/corpus/$target/"* "$out/$target/"
  "$build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -dict="$root/tests/fuzz/dict/$target.dict" -artifact_prefix="$out/crashes/$target-" \
      "$out/$target" >"$out/logs/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$out/logs/$target.rc"
}

echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time; logs in $out/logs"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

# libFuzzer's final statistics name the executions; "Done N runs" is the fallback.
failed=0
printf '%-16s %14s  %s\n' target executions result
for target in "${targets[@]}"; do
  log=$out/logs/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
  rc=$(cat "$out/logs/$target.rc")
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc; see $log)"
    failed=1
  fi
  printf '%-16s %14s  %s\n' "$target" "${runs:-?}" "$result"
done
exit "$failed"
