#!/usr/bin/env bash
# The reproducibility check as the test command runs it: first that the comparison itself
# names a file that differs and where, then scripts/reproduce.sh --programs on the builds
# the test command made (the programs built again in another folder, the packages
# made twice).
# Usage: check_reproducible.sh SOURCE BUILD   (BUILD holds host/ and windows/)
set -euo pipefail
source_dir=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/builds.sh
source "$source_dir/scripts/builds.sh"
head -c 5000 /dev/zero | tr '\0' a >"$work/first"
cp "$work/first" "$work/second"
same_bytes "$work/first" "$work/second" || { echo "FAIL: a copy reads as different" >&2; exit 1; }
printf b | dd of="$work/second" bs=1 seek=4321 conv=notrunc status=none
if same_bytes "$work/first" "$work/second" 2>"$work/report"; then
  echo "FAIL: files a byte apart read as the same" >&2
  exit 1
fi
if ! grep -q "DIFFERS: $work/first and $work/second .*1 bytes differ" "$work/report" ||
   ! grep -q "offset 4321:" "$work/report"; then
  echo "FAIL: the report does not say where:" >&2
  cat "$work/report" >&2
  exit 1
fi

ADDON_BUILD_DIR=$build bash "$source_dir/scripts/reproduce.sh" --programs --built
