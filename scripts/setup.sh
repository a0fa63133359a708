#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian 12 machine (run as root).
# Safe to run again: it skips what is already there.
set -euo pipefail

packages=(cmake g++ make googletest zlib1g-dev
          g++-mingw-w64-i686 libz-mingw-w64-dev
          wine wine64 wine32:i386 python3 file clang libclang-rt-14-dev
          python3-pefile osslsigncode openssl)

missing() {
  local p
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
need=$(missing "${packages[@]}")
if [ -n "$need" ]; then
  apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need
fi

# Wine runs a 32-bit program through its 32-bit Linux loader. Some kernels (virtual
# machines among them) have 32-bit execution switched off; there the loader is run by
# qemu-user instead. qemu before 8.1 tracks guest pages so slowly that Wine takes a
# minute to start, so the newer qemu of bookworm-backports is used.
if ! /lib/ld-linux.so.2 --help >/dev/null 2>&1; then
  if ! qemu-i386-static --version 2>/dev/null | grep -qE 'version ([89]|[1-9][0-9])\.'; then
    echo 'deb http://deb.debian.org/debian bookworm-backports main' > /etc/apt/sources.list.d/bookworm-backports.list
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -t bookworm-backports qemu-user-static
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
  # Register again each time: the F flag pins the interpreter file opened at registration.
  [ -e $binfmt/qemu-i386 ] && echo -1 > $binfmt/qemu-i386
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' > $binfmt/register
  /lib/ld-linux.so.2 --help >/dev/null
fi
echo "setup: toolchain and Wine ready"
