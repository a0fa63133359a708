#!/usr/bin/env bash
# The release packages, made as the release command makes them (make_packages) into a
# scratch folder, and checked as an author receives them:
#   the Debian package: its fields, the dependencies dpkg-shlibdeps found, exactly its
#     files; unpacked into a root, its addon-pack prints the project version, and its
#     create without --stub packs behind the stub it carries, the cross build's;
#   the Windows zip: exactly its files; unpacked, its addon-pack.exe under Wine, without
#     --stub, writes the same installer as the Debian package's addon-pack.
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
./usr/share/doc/addon-pack/LICENSE
./usr/share/doc/addon-pack/README.md" \
  "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

root=$work/root
dpkg -x "$deb" "$root"
expect_eq "addon-pack --version" "addon-pack $version" "$("$root/usr/bin/addon-pack" --version)"
cmp "$stub" "$root/usr/share/addon-pack/Addons_install.exe" || fail "the packaged stub is not the cross build's"

mkdir -p "$work/addon/skins" "$work/out"
printf 'Clip saver add-on\r\n' >"$work/addon/readme.txt"
head -c 20000 /dev/zero | tr '\0' d >"$work/addon/skins/dark.ini"
create=(create --name "clip saver" --version 1.2 --kind add --folder free)
"$root/usr/bin/addon-pack" "${create[@]}" --out "$work/out/deb.exe" "$work/addon" >/dev/null
"$root/usr/bin/addon-pack" verify "$work/out/deb.exe" >/dev/null || fail "the Debian package's installer does not verify"
cmp -n "$(stat -c %s "$stub")" "$stub" "$work/out/deb.exe" || fail "the Debian package's installer does not begin with the stub"

# ---- the Windows zip ----
top=addon-pack-$version-win32
expect_eq "files of the zip" "$top/LICENSE.txt
$top/README.md
$top/bin/Addons_install.exe
$top/bin/addon-pack.exe" "$(cmake -E tar tf "$zip" | grep -v '/$' | sort)"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$stub" "$work/$top/bin/Addons_install.exe" || fail "the zipped stub is not the cross build's"
cmp "$source_dir/LICENSE" "$work/$top/LICENSE.txt" || fail "the zipped licence is not LICENSE"
# Relative paths: the Windows program sees the scratch folder as its current folder.
(cd "$work" && "$windows/wine-run" "$top/bin/addon-pack.exe" "${create[@]}" --out out/zip.exe addon >/dev/null) ||
  fail "the zip's addon-pack.exe create without --stub failed"
cmp "$work/out/deb.exe" "$work/out/zip.exe" || fail "the zip's addon-pack.exe wrote another installer"

[ "$failures" = 0 ] || exit 1
echo "packages: $(basename "$deb"), $(basename "$zip") as expected"
