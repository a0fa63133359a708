# Section 7 of the benchmark, sourced by bench/run.sh (alone: bash bench/run.sh RUNS many).
#
# Many small files: add-ons such as skins, language packs and icon sets hold thousands of
# files of a few KiB, where an installer pays per file, not per byte. Packs 5,000 text files
# of 200 B to 4 KiB in one folder and the same over 100 folders, and 500 and 20,000 in one
# folder; installs each with Addons_install.exe and with ref_inflate.exe (the bare zlib loop
# built the same way, writing each file with the C library), in turns, a warm-up round then
# RUNS rounds (medians). The cost per file, with each program's fixed costs (a package of one
# small file) taken off, shows whether it stays flat from 500 to 20,000 files. Then counts,
# from a relay trace of a 50-file package, the file-system calls the installer makes per
# entry. Writes the section "Many small files" of bench/results.md, replacing the one there.
# Uses run.sh's variables and functions: root, build, bench, runs, stub, ref_win, addons,
# create, measure, rounds, median, sec, cpu, ratio, verdict, replace_results_section.

many_files_section() {
  local results=$root/bench/results.md heading="## Many small files" corpus
  local corpora=(many-500 many-5000 spread-5000 many-20000)
  for corpus in "${corpora[@]}"; do
    if [ ! -f "$bench/$corpus.done" ]; then
      "$build/host/bench/make_corpus" "$corpus" "$bench/$corpus" >/dev/null && touch "$bench/$corpus.done"
    fi
    if [ ! "$bench/$corpus.exe" -nt "$stub" ]; then
      "${create[@]}" "$corpus" -q --out "$bench/$corpus.exe" "$bench/$corpus"
    fi
    # install_CORPUS and ref_CORPUS: one fresh install each, into folders of their own.
    local name=${corpus//-/_}
    eval "install_$name() { rm -rf \"\$addons/$corpus\"; measure install_$name wine \"\$bench/$corpus.exe\"; }"
    eval "ref_$name() { rm -rf \"\$bench/ref-$corpus\"; measure ref_$name wine \"\$ref_win\" \
      \"\$(windows_path \"\$bench/$corpus.exe\")\" \"\$(windows_path \"\$bench/ref-$corpus\")\"; }"
  done
  local before_load
  before_load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "7. many small files: the installer and the bare loop, 500 to 20,000 files..."
  rounds install_many_5000 ref_many_5000 install_spread_5000 ref_spread_5000 install_many_500 ref_many_500 \
    install_many_20000 ref_many_20000 install_tiny ref_tiny
  for corpus in "${corpora[@]}"; do
    diff -r "$bench/$corpus" "$addons/$corpus" >/dev/null &&
      diff -r "$bench/$corpus" "$bench/ref-$corpus/$corpus" >/dev/null ||
      { echo "the installer or the reference wrote other files for $corpus" >&2; exit 1; }
  done

  # Calls per entry: kernel32's file functions in a relay trace of a 50-file package.
  local calls=$bench/calls functions="" function
  rm -rf "$calls" && mkdir -p "$calls"
  "$build/host/bench/make_corpus" many-50 "$calls/many-50" >/dev/null
  "${create[@]}" many-50 -q --out "$calls/many-50.exe" "$calls/many-50"
  for function in CreateFileW WriteFile CloseHandle GetFileAttributesW CreateDirectoryW MoveFileExW \
    DeleteFileW SetFileInformationByHandle GetFullPathNameW FindFirstFileW FindNextFileW; do
    functions+="kernel32.$function;kernelbase.$function;"
  done
  local relay_was
  relay_was=$(wine reg query 'HKCU\Software\Wine\Debug' /v RelayInclude 2>/dev/null | awk '/RelayInclude/ { print $3 }')
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$functions" /f >/dev/null 2>&1
  rm -rf "$addons/many-50"
  WINEDEBUG=+pid,+relay wine "$calls/many-50.exe" </dev/null >/dev/null 2>"$calls/trace" || true
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$relay_was" /f >/dev/null 2>&1
  local pid
  pid=$(grep -a -m1 'Call .*many-50' "$calls/trace" | cut -c1-4)
  grep -a "^$pid:.*:Call [A-Za-z0-9]*\.[A-Za-z]*(" "$calls/trace" |
    sed 's/.*:Call [A-Za-z0-9]*\.\([A-Za-z]*\)(.*/\1/' | sort | uniq -c |
    awk '{ printf "| %s | %.2f |\n", $2, $1 / 50 }' >"$calls/per-entry"

  # per_file LABEL FILES: milliseconds per file, the one-file package's time taken off.
  per_file() {
    local fixed=${1%_*}
    fixed=$([ "${fixed%%_*}" = install ] && echo install_tiny || echo ref_tiny)
    awk -v a="$(median "$1" 1)" -v t="$(median "$fixed" 1)" -v n="$2" 'BEGIN { printf "%.2f", (a - t) * 1000 / n }'
  }
  local many=$(ratio "$(sec install_many_5000)" "$(sec ref_many_5000)")
  {
    echo "$heading"
    echo
    echo "\`bash bench/run.sh $runs many\` on $(date -u +%Y-%m-%d): median of $runs runs after a warm-up round,"
    echo "the commands alternating. Load average before: $before_load; after: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo "Text files of 200 B to 4 KiB (make_corpus many-N, spread-N); the bare loop is ref_inflate.exe."
    echo
    echo "| package | installer s | bare loop s | ratio | installer CPU s | bare loop CPU s | CPU ratio |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    local label files
    for label in many_500:500 many_5000:5000 spread_5000:5000 many_20000:20000; do
      files=${label#*:} label=${label%:*}
      echo "| $files files, ${label%%_*} | $(sec "install_$label") | $(sec "ref_$label") |" \
        "$(ratio "$(sec "install_$label")" "$(sec "ref_$label")") | $(cpu "install_$label") |" \
        "$(cpu "ref_$label") | $(ratio "$(cpu "install_$label")" "$(cpu "ref_$label")") |"
    done
    echo
    echo "Cost per file (ms), the one-file package's time taken off; flat means no cost grows with"
    echo "the number of files:"
    echo
    echo "| files in one folder | installer ms/file | bare loop ms/file |"
    echo "|---:|---:|---:|"
    for files in 500 5000 20000; do
      echo "| $files | $(per_file "install_many_$files" "$files") | $(per_file "ref_many_$files" "$files") |"
    done
    echo
    echo "Goal: 5,000 small files in one folder, installer / bare loop <= 1.3: $many, $(verdict "$many" 1.3)."
    echo
    echo "File-system calls per entry of the installer (relay trace of a 50-file package, fresh folder):"
    echo
    echo "| call | per entry |"
    echo "|---|---:|"
    cat "$calls/per-entry"
    echo
    echo "Before the entry files were marked for deletion through their handle (the same trace of the"
    echo "earlier installer): GetFullPathNameW 4.22, GetFileAttributesW 1.18, CreateFileW 1.02,"
    echo "WriteFile 1.00, MoveFileExW 1.00, CloseHandle 1.04 per entry. Now a new file is written"
    echo "under its own name (no rename), what holds for a folder is worked out once per folder, and"
    echo "two handle calls (set and clear the deletion mark) take the place of the rename."
  } >"$bench/many-section.md"

  replace_results_section "$results" "$heading" "$bench/many-section.md"
  rm -rf "${corpora[@]/#/$addons/}" "${corpora[@]/#/$bench/ref-}" "$calls"
}
