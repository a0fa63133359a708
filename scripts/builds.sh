# shellcheck shell=bash
# Shared by the README commands: configures and builds the cross, host and fuzz builds and
# makes the private Wine prefix.
#   configure_and_build SOURCE BUILD JOBS [fuzz]
#       the cross build, the prefix and the host build; with "fuzz" (the test command) also
#       the fuzz build, whose short runs then join the host build's ctest.
#   build_fuzz SOURCE BUILD JOBS
#       the fuzz build alone (clang, ASan, UBSan), in BUILD/fuzz.
configure_and_build() {
  local root=$1 build=$2 jobs=$3 with=${4:-}
  local prefix=$build/wineprefix
  local host_options=(-DADDON_WINDOWS_BUILD_DIR="$build/windows" -DADDON_WINEPREFIX="$prefix")
  cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DADDON_WINEPREFIX="$prefix" >/dev/null
  cmake --build "$build/windows" -j "$jobs"
  "$root/tests/wine/make-prefix.sh" "$prefix"
  if [ "$with" = fuzz ]; then
    build_fuzz "$root" "$build" "$jobs"
    host_options+=(-DADDON_FUZZ_BUILD_DIR="$build/fuzz")
  fi
  cmake -S "$root" -B "$build/host" "${host_options[@]}" >/dev/null
  cmake --build "$build/host" -j "$jobs"
}

build_fuzz() {
  local root=$1 build=$2 jobs=$3
  CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -DADDON_FUZZ=ON >/dev/null
  cmake --build "$build/fuzz" -j "$jobs"
}
