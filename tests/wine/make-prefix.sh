#!/usr/bin/env bash
# Makes a private 64-bit Wine prefix the tests and the demo run in (never ~/.wine), and
# leaves its wineserver running and warm, starting one unless it runs already.
# Usage: make-prefix.sh PREFIX [TEMPLATE]
#   A missing PREFIX is made by wineboot, or, with TEMPLATE (a prefix this script made),
#   as a copy of it: a few seconds less, and the same Windows in every copy. The settings
#   below are applied to every prefix that lacks them (scripts/builds.sh keeps the template).
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
template=${2:+$(realpath "$2")}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if [ -n "$template" ]; then
    # The system libraries (1.3 GB of a prefix's 1.35) are shared as hard links: the programs
    # only read them. Everything else (the registry files, win.ini, the users' folders) is
    # the copy's own. A half-made copy has another name, so that the next run makes it again.
    libraries=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
    part=$WINEPREFIX.part
    rm -rf "$part"
    mkdir -p "$part"
    tar -C "$template" -cf - "${libraries[@]/#/--exclude=./}" . | tar -C "$part" -xf -
    for library in "${libraries[@]}"; do cp -al "$template/$library" "$part/$library"; done
    rmdir "$WINEPREFIX" 2>/dev/null || true   # an empty folder is no prefix yet
    mv -T "$part" "$WINEPREFIX"
  else
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w   # the registry files are written when that first server ends
  fi
fi
# wineboot links the user's shell folders (Documents, Desktop, ...) to the Unix home folder,
# so that every prefix, and every build's tests, would share one Documents folder. Each
# prefix keeps its own: a plain folder in place of each such link.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done
# A cold wineserver's service processes keep the first caller's stderr open, so start
# the server first and warm it with a throwaway run. A server of this prefix that runs
# already (an earlier command's, still warm) is kept: wineserver -p then exits with 2.
wineserver -p || [ $? = 2 ]
wine cmd /c exit </dev/null >/dev/null 2>&1
# The settings below, once per prefix and version of this script: a copy of a template
# made by this script has them already (the stamp comes with it).
stamp=$WINEPREFIX/.make-prefix-settings
settings=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
if [ "$(cat "$stamp" 2>/dev/null)" != "$settings" ]; then
  # The functions whose calls the scenarios read back from Wine's relay trace (the DLL search
  # calls under both names: kernel32 hands out kernelbase's).
  dll_search=
  for f in SetDefaultDllDirectories SetDllDirectoryA AddDllDirectory RemoveDllDirectory; do
    dll_search+="kernel32.$f;kernelbase.$f;"
  done
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f \
    /d "${dll_search}user32.MessageBoxA;advapi32.RegOpenKeyExA;kernel32.LoadLibraryExW;kernelbase.LoadLibraryExW;kernel32.ReleaseMutex;kernelbase.ReleaseMutex;kernel32.GetProcAddress;kernel32.FreeLibrary;ole32.CoInitialize;combase.CoUninitialize;ole32.CoUninitialize" \
    </dev/null >/dev/null 2>&1
  # Without a window manager Wine waits 2 s to close each window of a managed box.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  echo "$settings" >"$stamp"
fi
echo "Wine prefix ready: $WINEPREFIX"
