# Shared by the README commands: configures and builds the cross, fuzz and host builds and
# makes the private Wine prefix. Usage: configure_and_build SOURCE BUILD JOBS
configure_and_build() {
  local root=$1 build=$2 jobs=$3
  local prefix=$build/wineprefix
  cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DADDON_WINEPREFIX="$prefix" >/dev/null
  cmake --build "$build/windows" -j "$jobs"
  "$root/tests/wine/make-prefix.sh" "$prefix"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -DADDON_FUZZ=ON >/dev/null
  cmake --build "$build/fuzz" -j "$jobs"
  cmake -S "$root" -B "$build/host" -DADDON_WINDOWS_BUILD_DIR="$build/windows" \
        -DADDON_FUZZ_BUILD_DIR="$build/fuzz" -DADDON_WINEPREFIX="$prefix" >/dev/null
  cmake --build "$build/host" -j "$jobs"
}
