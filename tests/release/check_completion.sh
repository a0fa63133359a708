#!/usr/bin/env bash
# The bash completion of addon-pack, as bash-completion loads it for "addon-pack": each row
# a command line (the word completed last) and the completions it must offer. Run on the
# source file by the host build, and on the packaged file by check_packages.sh.
# Usage: check_completion.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/sub"
touch "$work/setup.exe" "$work/notes.txt" "$work/brand.ico"
complete_row() {
  (cd "$work" && bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _addon_pack; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' complete "$completion" "$@")
}
while IFS='|' read -r line expected; do
  read -r -a words <<<"$line"
  [ "${line: -1}" != " " ] || words+=("")
  actual=$(complete_row "${words[@]}")
  if [ "$expected" != "$actual" ]; then
    echo "FAIL: completion of '$line':"$'\n'"expected: $expected"$'\n'"actual:   $actual" >&2
    failures=$((failures + 1))
  fi
done <<'ROWS'
addon-pack |--help --version create extract help list try verify 
addon-pack help |create extract list try verify 
addon-pack t|try 
addon-pack try --|--help --host-library --keep --quiet --verbose 
addon-pack try |setup.exe sub 
addon-pack try --host-library |sub 
addon-pack li|list 
addon-pack list --|--codepage --help --json --quiet --verbose 
addon-pack create --no|--no-default-excludes 
addon-pack create --codepage 125|1250 1251 1252 1253 1254 1255 1256 1257 1258 
addon-pack create --kind |add element 
addon-pack create --kind e|element 
addon-pack verify |setup.exe sub 
addon-pack extract setup.exe |sub 
addon-pack -q create --co|--codepage --copyright 
addon-pack create --icon |brand.ico sub 
addon-pack create --si|--sign-command 
addon-pack -v list |setup.exe sub 
addon-pack -qW |--help --version create extract help list try verify 
addon-pack -q -W cr|create 
addon-pack --quiet --|--help --quiet --verbose --version --warnings-as-errors 
addon-pack -v help |create extract list try verify 
addon-pack -W create --kind |add element 
addon-pack -v extract setup.exe |sub 
addon-pack -q extract --codepage 1252 setup.exe |sub 
ROWS
if ((failures > 0)); then
  echo "$failures completion rows failed" >&2
  exit 1
fi
echo "every completion row offers what it should"
