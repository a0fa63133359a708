#!/usr/bin/env bash
# Makes the private 64-bit Wine prefix the tests and the demo run in (never ~/.wine),
# and leaves its wineserver running and warm, starting one unless it runs already.
# Usage: make-prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w   # the registry files are written when that first server ends
fi
# A cold wineserver's service processes keep the first caller's stderr open, so start
# the server first and warm it with a throwaway run. A server of this prefix that runs
# already (an earlier command's, still warm) is kept: wineserver -p then exits with 2.
wineserver -p || [ $? = 2 ]
wine cmd /c exit </dev/null >/dev/null 2>&1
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
echo "Wine prefix ready: $WINEPREFIX"
