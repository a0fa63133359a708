#!/usr/bin/env bash
# The release packages, made as the release command makes them (make_packages) into a
# scratch folder, and checked as an author receives them:
#   the Debian package: its fields, the dependencies dpkg-shlibdeps found, exactly its
#     files; lintian finds nothing; the man page formats without a warning and names every
#     option of --help; the bash completion completes commands, options, code pages and
#     files; dpkg installs it into a throw-away root and removes it leaving nothing; its
#     addon-pack prints the project version and the hash of the stub it carries, the cross
#     build's (as is the stand-in host library), and its create without --stub packs behind
#     that stub;
#   the Windows zip: exactly its files, the licence texts and the man page as text;
#     unpacked, its addon-pack.exe under Wine, without --stub, writes the same installer as
#     the Debian package's addon-pack.
# Usage: check_packages.sh SOURCE HOST_BUILD WINDOWS_BUILD VERSION
set -euo pipefail
source_dir=$1 host=$2 windows=$3 version=$4
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Compares a value with what is expected, naming the check when they differ.
expect_eq() {
  local what=$1 expected=$2 actual=$3
  [ "$expected" = "$actual" ] || fail "$what:"$'\n'"expected:"$'\n'"$expected"$'\n'"actual:"$'\n'"$actual"
}

# shellcheck source=scripts/builds.sh
source "$source_dir/scripts/builds.sh"
make_packages "$host" "$windows" "$work/dist"
expect_eq "packages made" "addon-pack-$version-win32.zip
addon-pack_${version}_${arch}.deb" "$(ls "$work/dist")"
[ "$failures" = 0 ] || exit 1

deb=$work/dist/addon-pack_${version}_${arch}.deb
zip=$work/dist/addon-pack-$version-win32.zip
stub=$windows/installer/Addons_install.exe

# ---- the Debian package ----
expect_eq "package fields" "addon-pack
$version
$arch" "$(dpkg-deb --field "$deb" Package Version Architecture | sed 's/^[^:]*: //')"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libgcc-s1 libstdc++6 zlib1g; do
  [[ ", $depends," == *", $library (>= "* ]] || fail "Depends names no $library with its version: $depends"
done
expect_eq "files of the Debian package" "./usr/bin/addon-pack
./usr/share/addon-pack/Addons_install.exe
./usr/share/addon-pack/LogFile.dll
./usr/share/bash-completion/completions/addon-pack
./usr/share/doc/addon-pack/LICENSE
./usr/share/doc/addon-pack/README.md
./usr/share/doc/addon-pack/THIRD-PARTY-NOTICES
./usr/share/doc/addon-pack/changelog.gz
./usr/share/doc/addon-pack/copyright
./usr/share/man/man1/addon-pack.1.gz" \
  "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
expect_eq "owners of the Debian package's files" "root/root" \
  "$(dpkg-deb --contents "$deb" | awk '{print $2}' | sort -u)"
expect_eq "Suggests (Wine, for try)" "wine, wine32" "$(dpkg-deb --field "$deb" Suggests)"
maintainer=$(dpkg-deb --field "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer is no name with an address: $maintainer"

# lintian prints nothing for a package without errors and warnings (it tells root, on
# stderr, that it would rather not run as root).
lintian_out=$(lintian --fail-on error,warning "$deb" 2>"$work/lintian.err") ||
  fail "lintian failed: $lintian_out $(cat "$work/lintian.err")"
expect_eq "lintian's findings" "" "$lintian_out"

root=$work/root
dpkg -x "$deb" "$root"
expect_eq "addon-pack --version" "addon-pack $version
installer stub: sha256 $(sha256sum <"$stub" | cut -d' ' -f1)" "$("$root/usr/bin/addon-pack" --version)"
cmp "$stub" "$root/usr/share/addon-pack/Addons_install.exe" || fail "the packaged stub is not the cross build's"
cmp "$windows/stand_in_host/LogFile.dll" "$root/usr/share/addon-pack/LogFile.dll" ||
  fail "the packaged stand-in host library is not the cross build's"
cmp "$source_dir/LICENSE" "$root/usr/share/doc/addon-pack/LICENSE" || fail "the packaged licence is not LICENSE"
cmp "$source_dir/THIRD-PARTY-NOTICES" "$root/usr/share/doc/addon-pack/THIRD-PARTY-NOTICES" ||
  fail "the packaged notices are not THIRD-PARTY-NOTICES"
expect_eq "changelog's version" "$version" \
  "$(zcat "$root/usr/share/doc/addon-pack/changelog.gz" | sed -n '1s/^addon-pack (\([^)]*\)).*/\1/p')"

# The man page: no warning from man or groff, and every option and command of --help.
man_page=$root/usr/share/man/man1/addon-pack.1.gz
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
expect_eq "man --warnings" "" "$man_warnings"
expect_eq "groff -ww" "" "$(zcat "$man_page" | groff -ww -man -z 2>&1)"
man_text=$(zcat "$man_page" | groff -man -Tascii -P-cbou 2>/dev/null)
for word in $("$root/usr/bin/addon-pack" --help | grep -o -- '--[a-z][a-z-]*' | sort -u) \
            create list verify extract "EXIT STATUS" "CODE PAGES" SIGNING EXAMPLES; do
  [[ $man_text == *"$word"* ]] || fail "the man page does not mention $word"
done

# The completion, as bash-completion loads it from the package.
bash "$source_dir/tests/release/check_completion.sh" "$root/usr/share/bash-completion/completions/addon-pack" >/dev/null ||
  fail "the packaged bash completion"

# Installed into a throw-away root by dpkg (the dependencies are the host's, not the
# root's), and removed again: nothing may remain but dpkg's own database.
dpkg_root=$work/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status"
dpkg_in_root() { dpkg --root="$dpkg_root" --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; return 1; }; }
dpkg_in_root --force-depends --install "$deb" || fail "dpkg --install failed"
expect_eq "files dpkg installed" "$(dpkg-deb --contents "$deb" | awk '{print substr($6, 2)}' | sed 's,/$,,' | sort)" \
  "$(cd "$dpkg_root" && find ./usr -mindepth 0 | cut -c2- | sort)"
"$dpkg_root/usr/bin/addon-pack" verify "$dpkg_root/usr/bin/addon-pack" >/dev/null 2>&1 &&
  fail "the dpkg-installed addon-pack takes itself for an installer"
dpkg_in_root --purge addon-pack || fail "dpkg --purge failed"
expect_eq "what removal left outside dpkg's database" "" \
  "$(cd "$dpkg_root" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path ./var/lib -not -path ./var)"

# Each installer under one file name, which its version resource names, in a folder of its own.
mkdir -p "$work/addon/skins" "$work/out" "$work/out/zip"
printf 'Clip saver add-on\r\n' >"$work/addon/readme.txt"
head -c 20000 /dev/zero | tr '\0' d >"$work/addon/skins/dark.ini"
create=(create --name "clip saver" --version 1.2 --kind add --folder free)
"$root/usr/bin/addon-pack" "${create[@]}" --out "$work/out/deb.exe" "$work/addon" >/dev/null
"$root/usr/bin/addon-pack" verify "$work/out/deb.exe" >/dev/null || fail "the Debian package's installer does not verify"
# Built on the packaged stub: the stub taken back out of it (the add-on's identity written
# into its copy) is the cross build's.
stub_line="Stub: sha256 $(sha256sum "$stub" | cut -d' ' -f1), "
"$root/usr/bin/addon-pack" verify "$work/out/deb.exe" | grep -qF "$stub_line" ||
  fail "the Debian package's installer is not built on the stub"

# ---- the Windows zip ----
top=addon-pack-$version-win32
expect_eq "files of the zip" "$top/LICENSE.txt
$top/README.md
$top/THIRD-PARTY-NOTICES.txt
$top/addon-pack.txt
$top/bin/Addons_install.exe
$top/bin/addon-pack-gui.exe
$top/bin/addon-pack.exe" "$(cmake -E tar tf "$zip" | grep -v '/$' | sort)"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$stub" "$work/$top/bin/Addons_install.exe" || fail "the zipped stub is not the cross build's"
cmp "$source_dir/LICENSE" "$work/$top/LICENSE.txt" || fail "the zipped licence is not LICENSE"
cmp "$source_dir/THIRD-PARTY-NOTICES" "$work/$top/THIRD-PARTY-NOTICES.txt" ||
  fail "the zipped notices are not THIRD-PARTY-NOTICES"
expect_eq "the zip's man page" "$man_text" "$(cat "$work/$top/addon-pack.txt")"
# The licence and the notices name every program the zip carries.
for program in "$work/$top"/bin/*.exe; do
  for text in LICENSE THIRD-PARTY-NOTICES; do
    grep -qF "${program##*/}" "$source_dir/$text" || fail "$text does not name ${program##*/}"
  done
done
# Relative paths: the Windows program sees the scratch folder as its current folder.
(cd "$work" && "$windows/wine-run" "$top/bin/addon-pack.exe" "${create[@]}" --out out/zip/deb.exe addon >/dev/null) ||
  fail "the zip's addon-pack.exe create without --stub failed"
cmp "$work/out/deb.exe" "$work/out/zip/deb.exe" || fail "the zip's addon-pack.exe wrote another installer"

[ "$failures" = 0 ] || exit 1
echo "packages: $(basename "$deb"), $(basename "$zip") as expected"
