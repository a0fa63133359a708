# shellcheck shell=bash
# Shared by scripts/demo.sh and bench/run.sh: the Wine prefix a run uses, Windows paths for
# Unix ones, and a sample Orvalin registered in the prefix for the installer to find.
#   use_prefix PREFIX
#       exports WINEPREFIX (and no Mono/Gecko prompts) for the Wine programs started next.
#   windows_path PATH
#       the Windows path of PATH on Wine's Z: drive (the Unix root), without starting Wine.
#   register_sample_host HOST_DIR DOCUMENTS_DIR LOGFILE_DLL
#       installs LOGFILE_DLL (the stand-in host library, or a test double of it) in HOST_DIR and
#       registers HOST_DIR as Orvalin's install folder and DOCUMENTS_DIR as the user's
#       documents folder, the two places the installer looks up.

use_prefix() {
  export WINEPREFIX=$1 WINEDLLOVERRIDES="mscoree,mshtml="
}

windows_path() {
  echo "Z:$(realpath -m "$1" | tr / '\\')"
}

register_sample_host() {
  local host=$1 documents=$2 logfile_dll=$3
  mkdir -p "$host" "$documents"
  cp "$logfile_dll" "$host/LogFile.dll"
  # The 64-bit reg.exe: it starts without the 32-bit loader (qemu-user on some machines).
  /usr/lib/wine/wine64 reg add \
    'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5B2E9C17-3F60-4D8A-9E41-B7C0A2F3D958}_is1' \
    /v InstallLocation /t REG_SZ /d "$(windows_path "$host")\\" /f /reg:64 </dev/null
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
    /v Personal /t REG_SZ /d "$(windows_path "$documents")" /f /reg:64 </dev/null
}
