# shellcheck shell=bash
# Shared by the README commands: configures and builds the cross, host and fuzz builds and
# makes the private Wine prefixes.
#   configure_and_build SOURCE BUILD JOBS [fuzz]
#       the cross build, the prefix and the host build; with "fuzz" (the test command) also
#       the fuzz build, whose short runs then join the host build's ctest. The host build's
#       ctest runs the end-to-end scenarios in JOBS prefix slots side by side. Every build
#       treats a warning of the project's own code as an error (ADDON_WERROR).
#   make_wine_slots SOURCE BUILD JOBS
#       the slots' prefixes, BUILD/wineprefix-slots/0 .. JOBS-1: copies of BUILD/wineprefix,
#       each with its wineserver running and warm.
#   end_wineservers BUILD
#       ends the wineservers of BUILD/wineprefix and of every slot.
#   build_fuzz SOURCE BUILD JOBS
#       the fuzz build alone (clang, ASan, UBSan, ADDON_WERROR), in BUILD/fuzz.
#   make_packages HOST_BUILD WINDOWS_BUILD DEST
#       the release packages of the two builds (cpack), in DEST: the Debian package and
#       the Windows zip.
#   build_programs SOURCE BUILD JOBS
#       only the release's programs, as configure_and_build builds them: Addons_install.exe,
#       addon-pack.exe and addon-pack-gui.exe in BUILD/windows, addon-pack in BUILD/host (with the hash of
#       BUILD/windows's stub built in). For the reproducibility check.
#   same_bytes FIRST SECOND
#       whether two files are byte-identical; when not, prints which and where they differ
#       (and diffoscope's account, when it is installed).
configure_and_build() {
  local root=$1 build=$2 jobs=$3 with=${4:-}
  local prefix=$build/wineprefix
  local host_options=(-DADDON_WINDOWS_BUILD_DIR="$build/windows" -DADDON_WINEPREFIX="$prefix"
                      -DADDON_WINE_SLOTS="$jobs" -DADDON_WERROR=ON)
  cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DADDON_WINEPREFIX="$prefix" -DADDON_WERROR=ON >/dev/null
  cmake --build "$build/windows" -j "$jobs"
  "$root/tests/wine/make-prefix.sh" "$prefix"
  if [ "$with" = fuzz ]; then
    build_fuzz "$root" "$build" "$jobs"
    host_options+=(-DADDON_FUZZ_BUILD_DIR="$build/fuzz")
  fi
  cmake -S "$root" -B "$build/host" "${host_options[@]}" >/dev/null
  cmake --build "$build/host" -j "$jobs"
}

make_wine_slots() {
  local root=$1 build=$2 jobs=$3 slot pid pids=()
  for ((slot = 0; slot < jobs; ++slot)); do
    "$root/tests/wine/make-prefix.sh" "$build/wineprefix-slots/$slot" "$build/wineprefix" >/dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  echo "Wine prefix slots ready: $build/wineprefix-slots/0 .. $((jobs - 1))"
}

end_wineservers() {
  local build=$1 prefix
  for prefix in "$build/wineprefix" "$build"/wineprefix-slots/*; do
    if [ -f "$prefix/system.reg" ]; then WINEPREFIX=$(realpath "$prefix") wineserver -k 2>/dev/null || true; fi
  done
}

build_fuzz() {
  local root=$1 build=$2 jobs=$3
  CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -DADDON_FUZZ=ON -DADDON_WERROR=ON >/dev/null
  cmake --build "$build/fuzz" -j "$jobs"
}

make_packages() {
  local host=$1 windows=$2 dest=$3 build
  for build in "$host" "$windows"; do
    cpack --config "$build/CPackConfig.cmake" -B "$dest"
  done
  rm -rf "$dest/_CPack_Packages"
}

build_programs() {
  local root=$1 build=$2 jobs=$3
  cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DADDON_WINEPREFIX="$build/wineprefix" >/dev/null
  cmake --build "$build/windows" -j "$jobs" --target Addons_install addon-pack addon-pack-gui
  cmake -S "$root" -B "$build/host" -DADDON_WINDOWS_BUILD_DIR="$build/windows" \
        -DADDON_WINEPREFIX="$build/wineprefix" >/dev/null
  cmake --build "$build/host" -j "$jobs" --target addon-pack
}

same_bytes() {
  local first=$1 second=$2 differing
  cmp -s "$first" "$second" && return 0
  if [ ! -f "$first" ] || [ ! -f "$second" ]; then
    echo "DIFFERS: $first or $second is missing" >&2
    return 1
  fi
  differing=$(cmp -l "$first" "$second" 2>/dev/null | wc -l)
  echo "DIFFERS: $first and $second ($(stat -c %s "$first") and $(stat -c %s "$second") bytes;" \
       "$differing bytes differ, the first at:" >&2
  cmp -l "$first" "$second" 2>/dev/null | head -5 | awk '{printf "  offset %d: %03o vs %03o\n", $1 - 1, $2, $3}' >&2
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$first" "$second" 2>&1 | head -200 >&2 || true
  fi
  return 1
}
