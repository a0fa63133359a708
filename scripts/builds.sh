# shellcheck shell=bash
# Shared by the README commands: configures and builds the cross, host and fuzz builds and
# makes the private Wine prefixes.
#   configure_and_build SOURCE BUILD JOBS
#       the cross and host builds, whole, and the prefix BUILD/wineprefix.
#   configure_builds SOURCE BUILD JOBS [fuzz] [werror]
#       configures the cross build (BUILD/windows) and the host build (BUILD/host) side by
#       side; with "fuzz" (the test command) also the fuzz build (BUILD/fuzz), whose short
#       runs then join the host build's ctest; with "werror" every build with
#       -DADDON_WERROR=ON. The host build's ctest runs the end-to-end scenarios in JOBS
#       prefix slots side by side; ADDON_TIME_SCALE, when set, scales the tests' time limits.
#       Every build compiles through ccache, unless ADDON_COMPILER_CACHE=off.
#   configure_once SOURCE BUILD JOBS
#       configure_builds, for builds not configured yet; a configured build is left as it
#       is (its make run configures it again when a CMakeLists.txt has changed).
#   build_targets SOURCE BUILD JOBS WINDOWS_TARGETS HOST_TARGETS [fuzz]
#       builds the given targets of the cross and host builds (and the whole fuzz build) in
#       one make run of JOBS jobs (scripts/builds.mk); "all" builds a build whole.
#   make_prefix SOURCE PREFIX
#       a private Wine prefix, its wineserver running and warm: a copy of the template
#       prefix kept in the cache folder (below), made first when missing.
#   make_wine_slots SOURCE BUILD JOBS
#       the slots' prefixes, BUILD/wineprefix-slots/0 .. JOBS-1: copies of BUILD/wineprefix,
#       each with its wineserver running and warm.
#   end_wineservers BUILD
#       ends the wineservers of BUILD/wineprefix and of every slot.
#   build_fuzz SOURCE BUILD JOBS
#       the fuzz build alone (clang, ASan, UBSan), in BUILD/fuzz.
#   make_packages HOST_BUILD WINDOWS_BUILD DEST
#       the release packages of the two builds (cpack), in DEST: the Debian package and
#       the Windows zip.
#   build_programs SOURCE BUILD JOBS [werror]
#       only the release's programs, as configure_and_build builds them: Addons_install.exe,
#       addon-pack.exe, addon-pack-gui.exe and the stand-in host library LogFile.dll in
#       BUILD/windows, addon-pack in BUILD/host (with the hash of
#       BUILD/windows's stub built in), compiled from nothing (no compiler cache). For the
#       reproducibility check.
#   same_bytes FIRST SECOND
#       whether two files are byte-identical; when not, prints which and where they differ
#       (and diffoscope's account, when it is installed).
#   restore_test_costs HOST_BUILD, keep_test_costs HOST_BUILD
#       ctest's record of each test's time, kept in the cache folder between runs and fresh
#       clones, so that the longest tests start first.
# What is kept between runs, outside every build folder: ${XDG_CACHE_HOME:-~/.cache}/addon-installer
# (the template prefix, ctest's costs) and ccache's own cache.

addon_cache_dir() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/addon-installer"
}

# The compiler cache's options: set, or cleared, since a build keeps its launcher otherwise.
compiler_cache_options() {
  if [ "${ADDON_COMPILER_CACHE:-on}" != off ] && command -v ccache >/dev/null; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  else
    echo "-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER="
  fi
}

# cmake_configure SOURCE BINARY [option...]: one build configured; its output goes to
# BINARY/configure.log and is shown when the configuration fails.
cmake_configure() {
  local root=$1 binary=$2
  shift 2
  mkdir -p "$binary"
  if ! cmake -S "$root" -B "$binary" "$@" >"$binary/configure.log" 2>&1; then
    cat "$binary/configure.log" >&2
    return 1
  fi
}

configure_builds() {
  local root=$1 build=$2 jobs=$3 fuzz="" werror="" word pid failed=0
  for word in "${@:4}"; do
    case $word in fuzz) fuzz=1 ;; werror) werror=1 ;; esac
  done
  local common
  read -ra common <<<"$(compiler_cache_options)"
  # Named, so that a build folder configured before keeps no other type: the reproducibility
  # check compares it with a build made from nothing.
  common+=(-DCMAKE_BUILD_TYPE=Release -DADDON_WINEPREFIX="$build/wineprefix")
  [ -z "$werror" ] || common+=(-DADDON_WERROR=ON)
  [ -z "${ADDON_TIME_SCALE:-}" ] || common+=(-DADDON_TIME_SCALE="$ADDON_TIME_SCALE")
  local host_options=("${common[@]}" -DADDON_WINDOWS_BUILD_DIR="$build/windows" -DADDON_WINE_SLOTS="$jobs")
  local pids=()
  cmake_configure "$root" "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" "${common[@]}" &
  pids+=($!)
  if [ -n "$fuzz" ]; then
    CC=clang CXX=clang++ cmake_configure "$root" "$build/fuzz" -DADDON_FUZZ=ON "${common[@]}" &
    pids+=($!)
    host_options+=(-DADDON_FUZZ_BUILD_DIR="$build/fuzz")
  fi
  cmake_configure "$root" "$build/host" "${host_options[@]}" &
  pids+=($!)
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  return "$failed"
}

configure_once() {
  local root=$1 build=$2 jobs=$3
  if [ ! -f "$build/windows/CMakeCache.txt" ] || [ ! -f "$build/host/CMakeCache.txt" ]; then
    configure_builds "$root" "$build" "$jobs"
  fi
}

build_targets() {
  local root=$1 build=$2 jobs=$3 windows_targets=$4 host_targets=$5 with=${6:-}
  local fuzz=""
  [ "$with" != fuzz ] || fuzz=$build/fuzz
  make -j "$jobs" --no-print-directory -f "$root/scripts/builds.mk" WINDOWS="$build/windows" \
       HOST="$build/host" FUZZ="$fuzz" WINDOWS_TARGETS="$windows_targets" HOST_TARGETS="$host_targets"
}

configure_and_build() {
  local root=$1 build=$2 jobs=$3 prefix_job
  mkdir -p "$build"
  make_prefix "$root" "$build/wineprefix" >"$build/wineprefix.log" 2>&1 &
  prefix_job=$!
  configure_builds "$root" "$build" "$jobs"
  build_targets "$root" "$build" "$jobs" all all
  wait "$prefix_job" || { cat "$build/wineprefix.log" >&2; return 1; }
  cat "$build/wineprefix.log"
}

# The template's name holds a hash of what makes it (the Wine version and make-prefix.sh),
# so a new Wine or a new script makes a new one; templates of other hashes are removed.
prefix_template() {
  local root=$1 key
  key=$({ wine --version; cat "$root/tests/wine/make-prefix.sh"; } | sha256sum | cut -c1-16)
  echo "$(addon_cache_dir)/wineprefix-$key"
}

# One maker at a time (a lock beside the templates); a half-made template has another name.
# Its server is ended once it is made, which writes the registry files.
make_template() {
  local root=$1 template=$2
  mkdir -p "${template%/*}"
  (
    flock 9
    if [ ! -f "$template/system.reg" ]; then
      rm -rf "$template.part"
      "$root/tests/wine/make-prefix.sh" "$template.part" </dev/null
      WINEPREFIX=$template.part wineserver -k 2>/dev/null || true
      WINEPREFIX=$template.part wineserver -w
      find "${template%/*}" -maxdepth 1 -name 'wineprefix-*' ! -name "${template##*/}*" -exec rm -rf {} +
      mv -T "$template.part" "$template"
    fi
  ) 9>"${template%/*}/wineprefix.lock"
}

make_prefix() {
  local root=$1 prefix=$2 template
  template=$(prefix_template "$root")
  make_template "$root" "$template"
  "$root/tests/wine/make-prefix.sh" "$prefix" "$template" </dev/null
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
  local root=$1 build=$2 jobs=$3 cache
  read -ra cache <<<"$(compiler_cache_options)"
  CC=clang CXX=clang++ cmake_configure "$root" "$build/fuzz" -DADDON_FUZZ=ON "${cache[@]}"
  cmake --build "$build/fuzz" -j "$jobs"
}

# ctest reads and writes its costs in the build; a build without them (a fresh clone) takes
# the kept ones. ctest runs the tests that failed last time first, whatever their cost.
restore_test_costs() {
  local costs=$1/Testing/Temporary/CTestCostData.txt kept
  kept=$(addon_cache_dir)/CTestCostData.txt
  if [ ! -f "$costs" ] && [ -f "$kept" ]; then
    mkdir -p "${costs%/*}"
    cp "$kept" "$costs"
  fi
}

keep_test_costs() {
  local costs=$1/Testing/Temporary/CTestCostData.txt
  if [ -f "$costs" ]; then
    mkdir -p "$(addon_cache_dir)"
    cp "$costs" "$(addon_cache_dir)/CTestCostData.txt"
  fi
}

make_packages() {
  local host=$1 windows=$2 dest=$3 build
  for build in "$host" "$windows"; do
    cpack --config "$build/CPackConfig.cmake" -B "$dest"
  done
  rm -rf "$dest/_CPack_Packages"
}

build_programs() {
  local root=$1 build=$2 jobs=$3 werror=${4:-}
  (
    export ADDON_COMPILER_CACHE=off CCACHE_DISABLE=1
    configure_builds "$root" "$build" "$jobs" $werror
    build_targets "$root" "$build" "$jobs" "Addons_install addon-pack addon-pack-gui stand_in_logfile" addon-pack
  )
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
