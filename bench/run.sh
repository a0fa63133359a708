#!/usr/bin/env bash
# The speed and memory benchmark: bash bench/run.sh [RUNS]
#
# Builds what it needs, makes the corpus (about 250 MB in 64 files, and one 600 MB entry),
# then measures, alternating the commands of each comparison round by round: a warm-up
# round, then RUNS rounds (default 5), medians reported.
#   1. Addons_install.exe installing the corpus under Wine, against ref_inflate.exe, a bare
#      zlib inflate loop built and run the same way (the limit on this platform).
#   2. Installing again over the installed add-on, against installing fresh.
#   3. unzip and 7zz extracting the same files from a zip -9 archive, against the native
#      build of ref_inflate (for context).
#   4. The installer's peak memory for the corpus and for the 600 MB entry, against
#      trivial Win32 programs run the same way.
#   5. addon-pack create with one thread and with all cores, against zip -9.
#   6. One large entry packed on one core and on two, against one zlib stream
#      (bench/large_entry.sh; bash bench/run.sh RUNS large runs this section alone).
#   7. Many small files (500 to 20,000, in one folder and over 100 folders) installed by
#      the installer and by the bare loop, and the installer's file-system calls per entry
#      (bench/many_files.sh; bash bench/run.sh RUNS many runs this section alone).
#   8. The time from the packer window's start to a window a user sees, on a folder or an
#      installer, against trivial_gui.exe's message box (bench/window_shown.sh; bash
#      bench/run.sh RUNS window [EARLIER_GUI_EXE] runs this section alone, with an earlier
#      build of addon-pack-gui.exe measured beside this one).
# Prints a table and writes it to bench/results.md. Work files go to build/bench (inputs
# are kept for the next run, outputs removed); Wine runs in the private prefix
# build/bench-prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ADDON_BUILD_DIR:-$root/build}
bench=$build/bench
runs=${1:-5}
cores=$(nproc)
times=$bench/times
log=$bench/run.log

# ---- tools ----------------------------------------------------------------------------
missing=()
for tool in unzip:unzip zip:zip 7zz:7zip /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# ---- builds ---------------------------------------------------------------------------
# The benchmark's own programs are no part of the default build: built here, by target.
bash "$root/scripts/setup.sh" >/dev/null
source "$root/scripts/builds.sh"
configure_once "$root" "$build" "$cores" >/dev/null
build_targets "$root" "$build" "$cores" "Addons_install ref_inflate_win trivial trivial_gui logfile_double addon-pack-gui window_shown" \
  "addon-pack make_corpus ref_inflate block_overhead" >/dev/null
pack=$build/host/tools/addon-pack/addon-pack
stub=$build/windows/installer/Addons_install.exe
ref_win=$build/windows/bench/ref_inflate.exe
ref_native=$build/host/bench/ref_inflate
# replace_results_section FILE HEADING SECTION_FILE: the section under HEADING (up to the
# next "## " heading) becomes SECTION_FILE's text, at the end; every other section stays.
replace_results_section() {
  local kept=""
  [ -f "$1" ] && kept=$(awk -v h="$2" '$0 == h { skip = 1; next } skip && /^## / { skip = 0 } !skip' "$1")
  { [ -z "$kept" ] || printf '%s\n\n' "$kept"; cat "$3"; } >"$1"
  cat "$3"
}
source "$root/bench/large_entry.sh"
source "$root/bench/many_files.sh"
source "$root/bench/window_shown.sh"
if [ "${2:-}" = large ]; then large_entry_section; exit; fi

# ---- Wine: a private prefix, its server kept warm, a host and a documents folder -------
source "$root/scripts/wine-env.sh"
use_prefix "$build/bench-prefix"
export WINEDEBUG=-all
mkdir -p "$bench" "$times"
: >"$log"
# The prefix script leaves a persistent server running, whose helpers hold the script's
# output open: hence a log file, not a pipe.
"$root/tests/wine/make-prefix.sh" "$WINEPREFIX" >>"$log" 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
docs=$bench/docs
register_sample_host "$bench/host" "$docs" "$build/windows/tests/logfile_double/LogFile.dll" >>"$log" 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
addons=$docs/Varnek/Orvalin/addons

# ---- the one-file package, measuring and the table's figures ------------------------------
# create FOLDER [option...] --out OUT DIR: the packer's command line for the benchmark.
create=("$pack" create --stub "$stub" --name benchmark --version 1.0 --kind add --folder)
mkdir -p "$bench/tiny" && printf 'one small file\r\n' >"$bench/tiny/readme.txt"
"${create[@]}" tiny --out "$bench/tiny.exe" "$bench/tiny" >>"$log"

rm -f "$times"/*
round=0
# measure LABEL COMMAND...: runs it once; from round 1 on, appends "seconds peak-KiB
# cpu-seconds" (user + system time of the process, which other load on the machine
# changes much less than the elapsed time).
measure() {
  local label=$1
  shift
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$times/usage" "$@" </dev/null >>"$log" 2>&1 ||
    { echo "$label failed (see $log)" >&2; exit 1; }
  local end=$EPOCHREALTIME
  [ "$round" -gt 0 ] || return 0
  tail -1 "$times/usage" | awk -v a="$start" -v b="$end" '{ printf "%.3f %d %.2f\n", b - a, $1, $2 + $3 }' \
    >>"$times/$label"
}
# in_turn A B C ...: runs the functions A B C ..., their order rotated each round.
in_turn() {
  local steps=("$@") n=$# i
  for ((i = 0; i < n; i++)); do "${steps[(i + round) % n]}"; done
}
rounds() {  # rounds STEP...: the warm-up round, then $runs measured rounds
  for ((round = 0; round <= runs; round++)); do in_turn "$@"; done
}

# The fixed costs of each program: a package of one small file.
install_tiny() { rm -rf "$addons/tiny"; measure install_tiny wine "$bench/tiny.exe"; }
ref_tiny() { rm -rf "$bench/ref-tiny"; measure ref_tiny wine "$ref_win" "$(windows_path "$bench/tiny.exe")" "$(windows_path "$bench/ref-tiny")"; }
# The figures of a label's runs.
median() {  # median LABEL COLUMN
  sort -n -k"$2" "$times/$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
sec() { printf '%.2f' "$(median "$1" 1)"; }
cpu() { printf '%.2f' "$(median "$1" 3)"; }
mib() { awk -v k="$(median "$1" 2)" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size_mb() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", s / 1e6 }'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "holds" : "does not hold" }'; }

if [ "${2:-}" = many ]; then many_files_section; exit; fi
if [ "${2:-}" = window ]; then window_shown_section "${3:-}"; exit; fi

# ---- corpus and packages ----------------------------------------------------------------
if [ ! -f "$bench/corpus.done" ]; then
  "$build/host/bench/make_corpus" corpus "$bench/corpus" && touch "$bench/corpus.done"
fi
if [ ! -f "$bench/single.done" ]; then
  "$build/host/bench/make_corpus" single "$bench/single" && touch "$bench/single.done"
fi
# Only its memory is measured, so the fastest level does; packed again after a new stub.
if [ ! "$bench/single.exe" -nt "$stub" ]; then
  echo "packing the 600 MB entry..."
  "${create[@]}" single --level 1 --out "$bench/single.exe" "$bench/single" >>"$log"
fi

# ---- measuring --------------------------------------------------------------------------
# 5. the packer, first: its output is the package the installs below read.
# Each into a folder of its own under one file name, which the installer's version resource names.
mkdir -p "$bench/pack-1" "$bench/pack-n"
pack_one() { measure pack_1 "${create[@]}" bench --threads 1 --out "$bench/pack-1/corpus.exe" "$bench/corpus"; }
pack_all() { measure pack_n "${create[@]}" bench --threads "$cores" --out "$bench/pack-n/corpus.exe" "$bench/corpus"; }
zip_9() { rm -f "$bench/corpus.zip"; (cd "$bench/corpus" && measure zip_9 zip -9 -r -q "$bench/corpus.zip" .); }
echo "5. packer: addon-pack --threads 1, --threads $cores, zip -9..."
rounds pack_one pack_all zip_9
cmp -s "$bench/pack-1/corpus.exe" "$bench/pack-n/corpus.exe" && same_bytes=yes || same_bytes=NO
mv "$bench/pack-n/corpus.exe" "$bench/corpus.exe"

# 1. and 2. installing under Wine, fresh and over the installed add-on; the same on a
# package of one small file gives each program's fixed costs.
install_fresh() { rm -rf "$addons/bench"; measure install_fresh wine "$bench/corpus.exe"; measure install_over wine "$bench/corpus.exe"; }
ref_win_run() { rm -rf "$bench/ref-out"; measure ref_win wine "$ref_win" "$(windows_path "$bench/corpus.exe")" "$(windows_path "$bench/ref-out")"; }
trivial() { measure trivial wine "$build/windows/bench/trivial.exe"; }
trivial_gui() { measure trivial_gui wine "$build/windows/bench/trivial_gui.exe"; }
echo "1, 2. installing under Wine (fresh, over), the bare loop, fixed costs..."
rounds install_fresh ref_win_run install_tiny ref_tiny trivial trivial_gui
# Both wrote the same files.
diff -r "$bench/corpus" "$addons/bench" >/dev/null && diff -r "$bench/corpus" "$bench/ref-out/bench" >/dev/null ||
  { echo "the installer or the reference wrote other files" >&2; exit 1; }

# 4. the 600 MB entry
install_single() { rm -rf "$addons/single"; measure install_single wine "$bench/single.exe"; }
echo "4. installing the 600 MB entry..."
rounds install_single trivial
cmp -s "$bench/single/stream.dat" "$addons/single/stream.dat" || { echo "600 MB entry differs" >&2; exit 1; }
rm -rf "$addons/single"

# 3. native extraction
ref_native_run() { rm -rf "$bench/native-out"; measure ref_native "$ref_native" "$bench/corpus.exe" "$bench/native-out"; }
unzip_run() { rm -rf "$bench/unzip-out"; measure unzip unzip -q -o "$bench/corpus.zip" -d "$bench/unzip-out"; }
sevenzip_run() { rm -rf "$bench/7z-out"; measure 7zz 7zz x -y -bd "-o$bench/7z-out" "$bench/corpus.zip"; }
echo "3. native extraction: ref_inflate, unzip, 7zz..."
rounds ref_native_run unzip_run sevenzip_run

# ---- the table ----------------------------------------------------------------------------
fresh=$(sec install_fresh) over=$(sec install_over) refw=$(sec ref_win)
tiny=$(sec install_tiny) reftiny=$(sec ref_tiny)
alone() {  # alone INSTALL TINY REF REFTINY: installing alone, fixed costs taken off both
  awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN { printf "%.2f", (a - b) / (c - d) }'
}
data_ratio=$(alone "$fresh" "$tiny" "$refw" "$reftiny")
data_ratio_cpu=$(alone "$(cpu install_fresh)" "$(cpu install_tiny)" "$(cpu ref_win)" "$(cpu ref_tiny)")
refn=$(sec ref_native)
p1=$(sec pack_1) pn=$(sec pack_n) z9=$(sec zip_9)
rss_corpus=$(mib install_fresh) rss_single=$(mib install_single)
rss_trivial=$(mib trivial) rss_gui=$(mib trivial_gui)
d_sizes=$(awk -v a="$rss_corpus" -v b="$rss_single" 'BEGIN { d = a - b; printf "%.1f", d < 0 ? -d : d }')
d_trivial=$(awk -v a="$rss_corpus" -v b="$rss_single" -v t="$rss_trivial" 'BEGIN { m = a > b ? a : b; printf "%.1f", m - t }')
d_gui=$(awk -v a="$rss_corpus" -v b="$rss_single" -v t="$rss_gui" 'BEGIN { m = a > b ? a : b; printf "%.1f", m - t }')
row() {  # row TEXT LABEL [AGAINST-LABEL AGAINST-TEXT]
  local r="" rc=""
  if [ -n "${3:-}" ]; then
    r=$(ratio "$(sec "$2")" "$(sec "$3")") rc=$(ratio "$(cpu "$2")" "$(cpu "$3")")
  fi
  echo "| $1 | $(sec "$2") | $r | $(cpu "$2") | $rc | ${4:-} | $(mib "$2") |"
}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
{
  echo "# Benchmark results"
  echo
  echo "\`bash bench/run.sh\` on $(date -u +%Y-%m-%d), $cores cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo);"
  echo "median of $runs runs after a warm-up round, the commands of each comparison alternating."
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) (other work ran on the machine at the same time)."
  echo
  echo "Corpus: $(find "$bench/corpus" -type f | wc -l) files, $(du -sb "$bench/corpus" | awk '{ printf "%.1f MB", $1 / 1e6 }');"
  echo "package $(size_mb "$bench/corpus.exe") MB; the single entry inflates to $(awk -v s="$(stat -c %s "$bench/single/stream.dat")" 'BEGIN { printf "%.0f MB", s / 1e6 }') (package $(size_mb "$bench/single.exe") MB)."
  echo
  echo "| command | median s | ratio | CPU s | CPU ratio | against | peak RSS MiB |"
  echo "|---|---:|---:|---:|---:|---|---:|"
  row "1. Addons_install.exe, corpus, fresh folder (Wine)" install_fresh ref_win "ref_inflate.exe (Wine)"
  row "ref_inflate.exe, corpus (Wine)" ref_win
  row "Addons_install.exe, one small file (Wine): fixed costs" install_tiny
  row "ref_inflate.exe, one small file (Wine): fixed costs" ref_tiny
  echo "| 1'. installing alone: (corpus - one small file), installer against reference | | $data_ratio | | $data_ratio_cpu | | |"
  row "2. Addons_install.exe, corpus, over the installed add-on" install_over install_fresh "installing fresh"
  row "3. ref_inflate (native), corpus" ref_native
  row "unzip, zip -9 archive of the corpus" unzip ref_native "ref_inflate (native)"
  row "7zz x, zip -9 archive of the corpus" 7zz ref_native "ref_inflate (native)"
  row "4. Addons_install.exe, 600 MB entry (Wine)" install_single
  row "trivial.exe (Wine): main() { return 0; }" trivial
  row "trivial_gui.exe (Wine): COM, one message box" trivial_gui
  row "5. addon-pack create --threads 1" pack_1 zip_9 "zip -9 -r"
  row "addon-pack create --threads $cores" pack_n zip_9 "zip -9 -r"
  row "zip -9 -r" zip_9
  echo
  echo "CPU s: user + system time of the process (under Wine: the wine process, without the"
  echo "wineserver's share); other load on the machine changes it much less than the elapsed time."
  echo
  echo "Output sizes: addon-pack $(size_mb "$bench/corpus.exe") MB (the stub included, $(size_mb "$stub") MB), zip -9 $(size_mb "$bench/corpus.zip") MB ($(ratio "$(stat -c %s "$bench/corpus.exe")" "$(stat -c %s "$bench/corpus.zip")")); --threads 1 and --threads $cores byte-identical: $same_bytes."
  echo
  echo "Goals:"
  echo "- 1. installer / reference <= 1.05: $(ratio "$fresh" "$refw"), $(verdict "$(ratio "$fresh" "$refw")" 1.05)"
  echo "  (CPU $(ratio "$(cpu install_fresh)" "$(cpu ref_win)")); installing alone, the fixed costs of each taken off: $data_ratio, $(verdict "$data_ratio" 1.05) (CPU $data_ratio_cpu, $(verdict "$data_ratio_cpu" 1.05))."
  echo "- 2. over / fresh <= 1.00: $(ratio "$over" "$fresh"), $(verdict "$(ratio "$over" "$fresh")" 1.00) (CPU $(ratio "$(cpu install_over)" "$(cpu install_fresh)"))."
  echo "- 4. peaks of the corpus and the 600 MB entry differ by $d_sizes MiB (goal < 1): $(verdict "$d_sizes" 0.99);"
  echo "  the larger is $d_trivial MiB above trivial.exe (goal <= 4): $(verdict "$d_trivial" 4), and $d_gui MiB above trivial_gui.exe: $(verdict "$d_gui" 4)."
  echo
  echo "Under Wine, peak RSS is that of the wine process, which here runs through qemu-user"
  echo "(the kernel cannot run 32-bit code), so it includes qemu; compare differences only."
  echo
  echo "Versions: $(wine --version); $(qemu-i386 --version | head -1); $(g++ --version | head -1);"
  echo "$(i686-w64-mingw32-g++-posix --version | head -1); zlib $(awk '/define ZLIB_VERSION/ { gsub("\"", ""); print $3 }' /usr/include/zlib.h);"
  echo "$(unzip -v | head -1 | cut -d, -f1); $(zip -v | sed -n 2p | cut -d. -f1-2); $(7zz | sed -n 2p | cut -d: -f1 | sed 's/ *$//')."
} >"$bench/table.md"
# The table replaces the file's head; the sections after it stay (those of the parts below,
# which replace their own, and the stub's size, which bench/stub_size.py measures).
kept_sections=""
[ ! -f "$root/bench/results.md" ] || kept_sections=$(awk '/^## / { keep = 1 } keep' "$root/bench/results.md")
{ cat "$bench/table.md"; [ -z "$kept_sections" ] || printf '\n%s\n' "$kept_sections"; } >"$root/bench/results.md"
cat "$bench/table.md"
large_entry_section
many_files_section
window_shown_section

# ---- clean up the large outputs (the inputs and packages stay for the next run) -----------
rm -rf "$addons" "$bench/ref-out" "$bench/ref-tiny" "$bench/native-out" "$bench/unzip-out" \
  "$bench/7z-out" "$bench/pack-1" "$bench/pack-n"
