#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian 12 machine (run as root).
# Every README command calls it first, so on a machine that is ready it only looks: it
# updates apt's lists only when a package is missing, touches apt's sources only to add
# bookworm-backports when qemu must come from there, and leaves a working qemu binfmt
# handler alone (registering it again would break the Wine programs running meanwhile).
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
# shellcheck source=scripts/apt-sources.sh
source "$here/apt-sources.sh"

packages=(cmake g++ make googletest libgtest-dev zlib1g-dev
          g++-mingw-w64-i686 libz-mingw-w64-dev
          wine wine64 wine32:i386 python3 file clang libclang-rt-14-dev
          python3-pefile icoutils osslsigncode openssl dpkg-dev locales
          lintian groff-base man-db bash-completion xvfb imagemagick fonts-wine ccache)
apt_dir=/etc/apt
lists=/var/lib/apt/lists
binfmt=/proc/sys/fs/binfmt_misc

# The packages of the list that are not installed: one dpkg-query for all (a ready machine
# runs as few programs as it can). A name without an architecture means the native one,
# dpkg's own, or "all".
missing_packages() {
  local rows row name status native="" p
  local -A installed=()
  mapfile -t rows < <(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Abbrev}\n' \
                        dpkg "${packages[@]%:*}" 2>/dev/null)
  for row in "${rows[@]}"; do
    read -r name status <<<"$row"
    [ "$status" != ii ] || installed[$name]=1
    [[ $name != dpkg:* ]] || native=${name#dpkg:}
  done
  for p in "${packages[@]}"; do
    if [[ $p == *:* ]]; then
      [ -n "${installed[$p]:-}" ] || echo "$p"
    elif [ -z "${installed[$p:$native]:-}" ] && [ -z "${installed[$p:all]:-}" ]; then
      echo "$p"
    fi
  done
}

install_packages() {
  local need
  need=$(missing_packages)
  [ -n "$need" ] || return 0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need
}

# Wine runs a 32-bit program through its 32-bit Linux loader. Some kernels (virtual
# machines among them) have 32-bit execution switched off; there the loader is run by
# qemu-user instead. qemu before 8.1 tracks guest pages so slowly that Wine takes a
# minute to start, so the newer qemu of bookworm-backports is used.
loader_runs() { /lib/ld-linux.so.2 --help >/dev/null 2>&1; }
qemu_handler_enabled() {
  local state=""
  [ ! -f $binfmt/qemu-i386 ] || read -r state <$binfmt/qemu-i386
  [ "$state" = enabled ]
}
qemu_new_enough() {
  [[ $(qemu-i386-static --version 2>/dev/null) =~ version\ (8\.[1-9]|9\.|[1-9][0-9]+\.) ]]
}

# A handler, when one is enabled, comes before the kernel's own loading, so the loader
# running says nothing of qemu's version.
thirty_two_bit_ready() {
  loader_runs && { ! qemu_handler_enabled || qemu_new_enough; }
}

add_backports() {
  local line
  line=$(debian_suite_line "$apt_dir" "$lists" bookworm-backports)
  [ -z "$line" ] || echo "$line" >"$apt_dir/sources.list.d/bookworm-backports.list"
}

install_qemu() {
  add_backports
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -t bookworm-backports qemu-user-static
}

# The F flag pins the interpreter file opened at registration, so the handler is registered
# again only when the 32-bit set-up is not ready: then either the loader does not run or the
# enabled handler's qemu is too old (and has just been replaced).
register_qemu() {
  [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
  [ ! -e $binfmt/qemu-i386 ] || echo -1 >$binfmt/qemu-i386
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    >$binfmt/register
}

set_up_32_bit() {
  thirty_two_bit_ready && return 0
  qemu_new_enough || install_qemu
  register_qemu
  /lib/ld-linux.so.2 --help >/dev/null
}

# Wine takes a program's ANSI code page from LC_ALL and names files on the Linux side in
# that locale's character set, so the end-to-end rows run under code page 932
# (ja_JP.UTF-8) need the locale to exist.
generate_locales() {
  locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
}

install_packages
set_up_32_bit
generate_locales
echo "setup: toolchain and Wine ready"
