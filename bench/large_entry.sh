# Section 6 of the benchmark, sourced by bench/run.sh (alone: bash bench/run.sh RUNS large).
#
# One large entry on every core: packs one file of 768 MiB of mixed content (make_corpus
# mixed: text, records and media in runs of 1 to 16 MiB) with --threads 1 and --threads 2,
# and as a control two --threads 1 packs at once (how many cores the machine has free for
# us), alternating, a warm-up round then RUNS rounds (medians), and compares the entry's
# size with one zlib stream of the same content at the same level (Python's zlib module, on
# the same zlib). Then measures what deflating in blocks costs on entries of each kind and size
# (block_overhead), the numbers behind kMinBlockedEntrySize. Writes the section "One large
# entry on every core" of bench/results.md, replacing the one there.
# Uses run.sh's variables root, build, bench, runs, pack and stub, and replace_results_section.

large_entry_section() {
  local dir=$bench/large kinds=$bench/kinds times=$bench/large-times level=9
  local results=$root/bench/results.md heading="## One large entry on every core"
  if [ ! -f "$bench/large.done" ]; then
    echo "6. making the 768 MiB entry..."
    "$build/host/bench/make_corpus" mixed "$dir" >/dev/null
    "$build/host/bench/make_corpus" kinds "$kinds" >/dev/null
    touch "$bench/large.done"
  fi
  cmake --build "$build/host" --target block_overhead >/dev/null
  rm -rf "$times" && mkdir -p "$times"
  local load_before round step
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)

  # large_pack NAME THREADS: packs into large-NAME/large.exe (one file name for all, which the
  # installer's version resource names), its usage in usage-NAME
  large_pack() {
    rm -rf "$bench/large-$1"
    mkdir -p "$bench/large-$1"
    /usr/bin/time -f '%M %U %S' -o "$times/usage-$1" "$pack" create --stub "$stub" --name benchmark \
      --version 1.0 --kind add --folder large --level "$level" --threads "$2" \
      --out "$bench/large-$1/large.exe" "$dir" >/dev/null
  }
  # large_step LABEL NAME:THREADS...: the packs at once; from round 1 on, appends to LABEL the
  # seconds until the last ended, the largest peak KiB, the CPU seconds of all, and the
  # 1-minute load average just after.
  large_step() {
    local label=$1 pack_run pids=() start end
    shift
    sync
    start=$EPOCHREALTIME
    for pack_run in "$@"; do
      large_pack "${pack_run%:*}" "${pack_run#*:}" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    end=$EPOCHREALTIME
    ((round > 0)) || return 0
    for pack_run in "$@"; do tail -1 "$times/usage-${pack_run%:*}"; done |
      awk -v a="$start" -v b="$end" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
        { if ($1 > peak) peak = $1; cpu += $2 + $3 }
        END { printf "%.3f %d %.2f %s\n", b - a, peak, cpu, load }' >>"$times/$label"
  }
  large_one() { large_step pack_1 1:1; }
  large_two() { large_step pack_2 2:2; }
  large_pair() { large_step pair a:1 b:1; }

  echo "6. one large entry: addon-pack --threads 1, --threads 2, two --threads 1 at once..."
  local steps=(large_one large_two large_pair)
  for ((round = 0; round <= runs; round++)); do
    for ((step = 0; step < 3; step++)); do "${steps[(step + round) % 3]}"; done
  done
  local same=NO entry
  cmp -s "$bench/large-1/large.exe" "$bench/large-2/large.exe" && same=yes
  entry=$("$pack" list "$bench/large-1/large.exe" | awk '$3 == "mixed.bin" { print $1 }')

  # One zlib stream of the same content, kept for the next run (the content is fixed).
  local one_stream=$bench/large-one-stream-$level
  if [ ! -s "$one_stream" ]; then
    echo "6. one zlib stream of the entry, for its size..."
    python3 - "$dir/mixed.bin" "$level" >"$one_stream" <<'PY'
import sys, zlib
deflate, size = zlib.compressobj(int(sys.argv[2])), 0
with open(sys.argv[1], "rb") as f:
    while chunk := f.read(1 << 20):
        size += len(deflate.compress(chunk))
print(size + len(deflate.flush()))
PY
  fi
  echo "6. what blocks cost, by kind and size..."
  "$build/host/bench/block_overhead" "$level" "$kinds/text.txt" "$kinds/records.dat" "$kinds/media.ogv" \
    >"$times/overhead"

  large_median() {  # large_median FILE COLUMN
    sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
      if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  }
  local s1 s2 c1 c2 speedup extra
  s1=$(large_median "$times/pack_1" 1) s2=$(large_median "$times/pack_2" 1)
  c1=$(large_median "$times/pack_1" 3) c2=$(large_median "$times/pack_2" 3)
  speedup=$(awk -v a="$s1" -v b="$s2" 'BEGIN { printf "%.2f", a / b }')
  extra=$(awk -v a="$entry" -v b="$(cat "$one_stream")" 'BEGIN { printf "%+.3f", 100 * (a - b) / b }')
  large_row() {  # large_row LABEL TEXT [SPEEDUP]
    local f=$times/$1
    awk -v s="$(large_median "$f" 1)" -v c="$(large_median "$f" 3)" -v k="$(large_median "$f" 2)" -v t="$2" -v r="${3:-}" 'BEGIN {
      printf "| %s | %.2f | %s | %.2f | %.2f | %.1f |\n", t, s, r, c, c / s, k / 1024 }'
  }
  {
    echo "$heading"
    echo
    echo "\`bash bench/run.sh $runs large\` on $(date -u +%Y-%m-%d), $(nproc) cores; median of $runs runs after a"
    echo "warm-up round, the three commands in turn. The machine is shared with other"
    echo "work: load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after; the 1-minute load after each"
    echo "measured run was $(cat "$times"/pack_* "$times/pair" | sort -n -k4 | awk 'NR == 1 { lo = $4 } { hi = $4 } END { print lo " to " hi }')."
    echo "A busy core shows in the elapsed time, not in the CPU time: CPU s / s is how many cores"
    echo "the packer had on average. The control row runs two single-thread packs at once: its"
    echo "CPU s / s is how many cores the machine left to two busy threads of ours."
    echo
    echo "Entry: one file of $(awk -v s="$(stat -c %s "$dir/mixed.bin")" 'BEGIN { printf "%.1f MB", s / 1e6 }') (make_corpus mixed: text, records and media in runs of 1 to 16 MiB), level $level."
    echo
    echo "| command | median s | speed-up | CPU s | CPU s / s | peak RSS MiB |"
    echo "|---|---:|---:|---:|---:|---:|"
    large_row pack_1 "addon-pack create --threads 1"
    large_row pack_2 "addon-pack create --threads 2" "$speedup"
    large_row pair "control: two addon-pack create --threads 1 at once"
    echo
    echo "Entry size: $entry bytes in blocks, $(cat "$one_stream") bytes as one zlib stream at level $level"
    echo "(Python's zlib module): $extra %. --threads 1 and --threads 2 byte-identical: $same."
    echo
    echo "Goals: at least 1.7 times faster on 2 cores: $speedup, $(awk -v v="$speedup" 'BEGIN { print (v >= 1.7) ? "holds" : "does not hold" }');"
    echo "within 0.5 % of one stream: $extra %, $(awk -v v="$extra" 'BEGIN { print (v <= 0.5) ? "holds" : "does not hold" }')."
    echo
    echo "What blocks of 128 KiB (kDeflateBlockSize) cost against one stream, level $level, on the first"
    echo "bytes of files of each kind (make_corpus kinds); CPU on one thread:"
    echo
    echo "| file | entry size | one stream, bytes | blocks, bytes | extra bytes | extra | one stream CPU ms | blocks CPU ms |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    cat "$times/overhead"
    echo
    echo "Each block boundary costs a few dozen bytes (a sync marker and a fresh start of the match"
    echo "search), so blocks cost about the same share of any entry and gain nothing in size:"
    echo "they only pay where they keep idle cores busy. Entries below 1 MiB"
    echo "(kMinBlockedEntrySize) stay one stream: each takes at most about 0.2 s of one core even as"
    echo "text at level 9, and the packer already compresses as many entries at once as it has"
    echo "threads."
  } >"$times/section.md"

  replace_results_section "$results" "$heading" "$times/section.md"
  rm -rf "$bench"/large-{1,2,a,b}
}
