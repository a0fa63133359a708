#!/usr/bin/env bash
# Table tests of scripts/apt-sources.sh: which entry set-up writes for bookworm-backports,
# read from fixture copies of apt's configuration folder and download folder.
# Usage: apt_sources_test.sh PATH/TO/apt-sources.sh
set -uo pipefail
# shellcheck source=../../scripts/apt-sources.sh
source "$1"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case NAME EXPECTED: the fixture comes on stdin, each file after a "== PATH" line (PATH
# below a folder holding etc/ for apt's configuration and lists/ for its downloads).
# EXPECTED is the line set-up must write, "" for none, or "error" when it must refuse.
case_() {
  local name=$1 expected=$2 dir=$work/$1 actual status
  mkdir -p "$dir/etc/sources.list.d" "$dir/lists"
  awk -v d="$dir" '/^== / { f = d "/" $2; next } { print > f }'
  actual=$(debian_suite_line "$dir/etc" "$dir/lists" bookworm-backports 2>"$dir/stderr")
  status=$?
  if [ "$expected" = error ]; then
    if [ $status = 0 ] || [ ! -s "$dir/stderr" ]; then
      echo "FAIL $name: expected a refusal with a message, got status $status, output [$actual]"
      failures=$((failures + 1))
    fi
  elif [ $status != 0 ] || [ "$actual" != "$expected" ]; then
    echo "FAIL $name: expected [$expected], got [$actual] (status $status: $(cat "$dir/stderr"))"
    failures=$((failures + 1))
  fi
}

case_ deb822_default 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/debian.sources
Types: deb
# a comment inside the paragraph
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

case_ one_line_with_options 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list
# deb http://commented.example/debian bookworm main
deb-src http://source.example/debian bookworm main
deb [arch=amd64,i386] http://mirror.example/debian bookworm main contrib # the primary
deb http://mirror.example/debian-security bookworm-security main
EOF

case_ spaced_brackets_carry_the_key 'deb [signed-by=/etc/keys/debian.gpg] https://mirror.example/debian/ bookworm-backports main' <<'EOF'
== etc/sources.list
deb [ arch=amd64 signed-by=/etc/keys/debian.gpg ] https://mirror.example/debian/ bookworm non-free main
EOF

case_ backports_there_already '' <<'EOF'
== etc/sources.list
deb http://mirror.example/debian bookworm main
== etc/sources.list.d/backports.list
deb http://other.example/debian bookworm-backports main
EOF

case_ backports_there_in_deb822 '' <<'EOF'
== etc/sources.list.d/debian.sources
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm
  bookworm-backports
Components: main
EOF

case_ backports_disabled 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/debian.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main
Enabled: no
EOF

case_ backports_only_as_source_packages 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list
deb http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian bookworm-backports main
EOF

case_ vendor_with_own_key_first 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/a-vendor.list
deb [signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/debian/12/prod bookworm main
== etc/sources.list.d/b-debian.list
deb http://mirror.example/debian bookworm main
EOF

case_ vendor_first_debian_keyring_second 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/a-vendor.sources
Types: deb
URIs: https://vendor.example/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
== etc/sources.list.d/debian.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

case_ release_origin_decides 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list
deb https://vendor.example/debian bookworm main
deb http://mirror.example/debian bookworm main
== lists/vendor.example_debian_dists_bookworm_InRelease
Origin: Vendor
Suite: bookworm
== lists/mirror.example_debian_dists_bookworm_InRelease
Origin: Debian
Label: Debian
Suite: stable
EOF

case_ first_of_several_uris 'deb http://first.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/debian.sources
Types: deb
URIs: http://first.example/debian http://second.example/debian
Suites: bookworm
Components: main contrib
EOF

case_ suite_without_main_is_not_debian 'deb http://mirror.example/debian bookworm-backports main' <<'EOF'
== etc/sources.list.d/containers.list
deb https://containers.example/linux/debian bookworm stable
== etc/sources.list.d/zz.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
EOF

case_ only_cdrom_and_security error <<'EOF'
== etc/sources.list
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/ bookworm contrib main
deb cdrom:[Debian12]/ bookworm main
deb http://mirror.example/debian-security bookworm-security main
EOF

case_ no_sources error <<'EOF'
== etc/sources.list
# nothing enabled
EOF

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
