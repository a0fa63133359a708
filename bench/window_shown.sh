# Section 8 of the benchmark, sourced by bench/run.sh (alone: bash bench/run.sh RUNS window
# [EARLIER_GUI_EXE]).
#
# Time to a visible window: how long the packer's window (addon-pack-gui.exe) takes from its
# start to a window a user sees whole (visible, nothing left to paint), under Wine on an X
# server of its own (Xvfb), against trivial_gui.exe's message box started the same way (the
# least any window costs here). bench/window_shown.exe starts each program and watches for
# its window, so no Wine start of the measuring side is counted. The window is started with
# nothing, on the sample add-on, on folders of 5,000 and 20,000 files, and on an installer
# of 5,000 entries (its "Add-on installer" window); for each, also the time until the form
# or the listing is filled in. With EARLIER_GUI_EXE (an earlier build of addon-pack-gui.exe),
# that build is measured in the same rounds, for a before and after on one machine at one
# load. A warm-up round, then RUNS rounds (medians). Writes the section "Time to a visible
# window" of bench/results.md, replacing the one there.
# Uses run.sh's variables and functions: root, build, bench, runs, stub, create, times,
# round, rounds, median, ratio, replace_results_section, windows_path.

window_shown_section() {
  local earlier=${1:-} results=$root/bench/results.md heading="## Time to a visible window"
  local work=$bench/window corpus
  for corpus in many-5000 spread-5000 many-20000; do
    if [ ! -f "$bench/$corpus.done" ]; then
      "$build/host/bench/make_corpus" "$corpus" "$bench/$corpus" >/dev/null && touch "$bench/$corpus.done"
    fi
  done
  if [ ! "$bench/many-5000.exe" -nt "$stub" ]; then
    "${create[@]}" many-5000 -q --out "$bench/many-5000.exe" "$bench/many-5000"
  fi

  # An X server of our own, and a prefix whose server starts with it (its desktop draws
  # there), with the dialog font the window test gives its prefix.
  local display xvfb_pid=''
  for display in $(seq 190 289); do
    [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 300); do
      [ -S "/tmp/.X11-unix/X$display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$display" ] && break
    xvfb_pid=''
  done
  [ -n "$xvfb_pid" ] || { echo "no display for Xvfb" >&2; exit 1; }
  # shellcheck disable=SC2064  # this server's process, now
  trap "wineserver -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true" EXIT
  local template=$WINEPREFIX
  rm -rf "$work" && mkdir -p "$work/bin"
  wineserver -k 2>/dev/null || true
  use_prefix "$work/prefix"
  DISPLAY=:$display "$root/tests/wine/make-prefix.sh" "$WINEPREFIX" "$template" >>"$log" 2>&1
  cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  cp "$build/windows/tools/addon-pack-gui/addon-pack-gui.exe" "$stub" "$build/windows/bench/window_shown.exe" \
    "$build/windows/bench/trivial_gui.exe" "$work/bin/"
  if [ -n "$earlier" ]; then cp "$earlier" "$work/bin/addon-pack-gui-earlier.exe"; fi
  # The settings file the window reads at its start holds one remembered folder.
  local settings=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Varnek
  mkdir -p "$settings"
  printf '[%s]\r\nname=sample\r\nversion=1.0\r\n' "$(windows_path "$root/examples/sample-addon")" >"$settings/addon-pack-gui.ini"

  # shown LABEL [--ready ID PART] TITLE PROGRAM [ARGUMENT]: one start, measured from round 1
  # on: "visible-ms [ready-ms]".
  shown() {
    local label=$1 line
    shift
    line=$(DISPLAY=:$display wine "$work/bin/window_shown.exe" "$@" </dev/null 2>>"$log" | tr -d '\r') ||
      { echo "window_shown $label failed (see $log)" >&2; exit 1; }
    [ "$round" -gt 0 ] || return 0
    echo "$line" >>"$times/$label"
  }
  local status=1016 listing=2002 packer="Orvalin add-on packer"
  local -A rows=([box]="trivial_gui.exe: one message box (the reference)")
  local labels=(box) steps=(shown_box) build
  shown_box() { shown box Information "$(windows_path "$work/bin/trivial_gui.exe")"; }
  for build in now ${earlier:+earlier}; do
    local exe=$work/bin/addon-pack-gui.exe suffix=""
    if [ "$build" = earlier ]; then exe=$work/bin/addon-pack-gui-earlier.exe suffix=" (earlier build)"; fi
    eval "shown_empty_$build() { shown empty_$build \"$packer\" \"$(windows_path "$exe")\"; }"
    eval "shown_sample_$build() { shown sample_$build --ready $status 'Fill in' \"$packer\" \"$(windows_path "$exe")\" \
      \"$(windows_path "$root/examples/sample-addon")\"; }"
    eval "shown_many_$build() { shown many_$build --ready $status 'Fill in' \"$packer\" \"$(windows_path "$exe")\" \
      \"$(windows_path "$bench/many-5000")\"; }"
    eval "shown_spread_$build() { shown spread_$build --ready $status 'Fill in' \"$packer\" \"$(windows_path "$exe")\" \
      \"$(windows_path "$bench/spread-5000")\"; }"
    eval "shown_huge_$build() { shown huge_$build --ready $status 'Fill in' \"$packer\" \"$(windows_path "$exe")\" \
      \"$(windows_path "$bench/many-20000")\"; }"
    eval "shown_installer_$build() { shown installer_$build --ready $listing sha256 'Add-on installer' \
      \"$(windows_path "$exe")\" \"$(windows_path "$bench/many-5000.exe")\"; }"
    rows[empty_$build]="addon-pack-gui.exe, nothing given$suffix"
    rows[sample_$build]="addon-pack-gui.exe, the sample add-on (5 files, remembered)$suffix"
    rows[many_$build]="addon-pack-gui.exe, 5,000 files in one folder$suffix"
    rows[spread_$build]="addon-pack-gui.exe, 5,000 files in 100 folders$suffix"
    rows[huge_$build]="addon-pack-gui.exe, 20,000 files in one folder$suffix"
    rows[installer_$build]="addon-pack-gui.exe, an installer of 5,000 entries (its installer window)$suffix"
    local what
    for what in empty sample many spread huge installer; do
      labels+=("${what}_$build")
      steps+=("shown_${what}_$build")
    done
  done

  local before_load label
  before_load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "8. time to a visible window: addon-pack-gui.exe${earlier:+ (and the earlier build)} and trivial_gui.exe..."
  for label in "${labels[@]}"; do rm -f "$times/$label"; done
  rounds "${steps[@]}"
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true

  # ms LABEL COLUMN: the median in seconds.
  ms() { awk -v v="$(median "$1" "$2")" 'BEGIN { printf "%.2f", v / 1000 }'; }
  local box_s
  box_s=$(ms box 1)
  local section=$bench/window-section.md
  {
    echo "$heading"
    echo
    echo "\`bash bench/run.sh $runs window${earlier:+ EARLIER_GUI_EXE}\` on $(date -u +%Y-%m-%d): median of $runs runs after a"
    echo "warm-up round, the starts alternating. Load average before: $before_load; after: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo "Each program is started by bench/window_shown.exe under Wine (32-bit code through qemu-user"
    echo "here) on Xvfb; \"visible\": from its start until its window is visible with nothing left"
    echo "to paint; \"filled in\": until the form (its status line) or the installer's listing shows"
    echo "what it was started on. Ratio: visible against trivial_gui.exe's message box."
    echo
    echo "| start | visible s | ratio | filled in s |"
    echo "|---|---:|---:|---:|"
    for label in "${labels[@]}"; do
      local filled=""
      if awk 'NF > 1 { found = 1 } END { exit !found }' "$times/$label"; then filled=$(ms "$label" 2); fi
      echo "| ${rows[$label]} | $(ms "$label" 1) | $(ratio "$(ms "$label" 1)" "$box_s") | $filled |"
    done
    echo
    echo "Folders of make_corpus many-N and spread-N; the installer is many-5000's."
  } >"$section"
  replace_results_section "$results" "$heading" "$section"
}
