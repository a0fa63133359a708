# shellcheck shell=bash
# Reads the machine's apt sources, so that setup can add a suite of Debian (backports) from
# the mirror the machine already uses instead of naming one. Sourced by scripts/setup.sh;
# every function takes apt's configuration folder (normally /etc/apt) as a parameter.
#   apt_entries APT_DIR
#       one line per enabled binary ("deb") source: URI SUITE COMPONENTS SIGNED-BY, the
#       components joined by commas, "-" for a missing field; sources.list first, then
#       sources.list.d/*.list and *.sources in name order, as apt reads them.
#   debian_suite_line APT_DIR LISTS_DIR SUITE
#       the one-line entry for SUITE (main) on the mirror that serves Debian's bookworm
#       main, or nothing when an enabled entry for SUITE is there already. LISTS_DIR is apt's
#       download folder (normally /var/lib/apt/lists): a downloaded Release file whose
#       Origin is Debian tells Debian's mirror from another vendor's "bookworm main".

# One-line format: deb [option=value ...] URI SUITE [COMPONENT ...]
apt_list_entries() {
  awk '{
    sub(/#.*/, "")
    if ($1 != "deb" || $0 ~ /cdrom:/) next
    i = 2; signed = "-"
    if ($2 ~ /^\[/) {
      options = ""
      for (; i <= NF; i++) { options = options " " $i; if ($i ~ /\]$/) { i++; break } }
      gsub(/[][]/, " ", options)
      n = split(options, option, " ")
      for (k = 1; k <= n; k++) if (option[k] ~ /^signed-by=/) signed = substr(option[k], 11)
    }
    components = ""
    for (j = i + 2; j <= NF; j++) components = components (components == "" ? "" : ",") $j
    if (i + 1 <= NF) print $i, $(i + 1), (components == "" ? "-" : components), signed
  }' "$@"
}

# deb822 format: paragraphs of "Field: value" lines, continuation lines indented.
apt_deb822_entries() {
  awk '
    function flush(   n_uris, n_suites, a, b, joined) {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
        n_uris = split(uris, uri, " "); n_suites = split(suites, suite, " ")
        joined = components; gsub(/[ \t]+/, ",", joined)
        for (a = 1; a <= n_uris; a++)
          for (b = 1; b <= n_suites; b++)
            print uri[a], suite[b], (joined == "" ? "-" : joined), (signed == "" ? "-" : signed)
      }
      types = uris = suites = components = signed = enabled = field = ""
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {
      # Only lists continue on the next line; an inline key cannot be carried to a new entry.
      value = $0; gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (field == "types") types = types " " value
      else if (field == "uris") uris = uris " " value
      else if (field == "suites") suites = suites " " value
      else if (field == "components") components = components " " value
      else if (field == "signed-by") signed = "-"
      next
    }
    {
      colon = index($0, ":")
      field = tolower(substr($0, 1, colon - 1))
      value = substr($0, colon + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (field == "types") types = value
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "components") components = value
      else if (field == "signed-by") signed = value
      else if (field == "enabled") enabled = value
    }
    END { flush() }
  ' "$@"
}

apt_entries() {
  local dir=$1 file
  [ ! -f "$dir/sources.list" ] || apt_list_entries "$dir/sources.list"
  for file in "$dir"/sources.list.d/*; do
    case $file in
      *.list) apt_list_entries "$file" ;;
      *.sources) apt_deb822_entries "$file" ;;
    esac
  done
}

# The name of apt's download for a URI: the scheme dropped, "/" as "_".
apt_list_name() {
  local uri=${1#*://}
  uri=${uri%/}
  echo "${uri//\//_}"
}

debian_suite_line() {
  local dir=$1 lists=$2 wanted=$3
  local entries uri suite components signed release best="" best_score=-1 score
  entries=$(apt_entries "$dir")
  if awk -v s="$wanted" '$2 == s { found = 1 } END { exit !found }' <<<"$entries"; then
    return 0
  fi
  # Debian's own entry: proven by its downloaded Release file, else signed by Debian's
  # keyring (or by apt's global keys, as older installations are), else the first.
  while read -r uri suite components signed; do
    if [ "$suite" != bookworm ] || [[ ",$components," != *,main,* ]]; then continue; fi
    score=0
    case $signed in -|*debian-archive-keyring*) score=1 ;; esac
    for release in "$lists/$(apt_list_name "$uri")_dists_bookworm_"{InRelease,Release}; do
      if [ -f "$release" ] && grep -qx 'Origin: Debian' "$release"; then score=2; fi
    done
    if [ "$score" -gt "$best_score" ]; then
      best_score=$score best="$uri $signed"
    fi
  done <<<"$entries"
  if [ -z "$best" ]; then
    echo "no apt source serves Debian's bookworm main; add $wanted to apt's sources by hand" >&2
    return 1
  fi
  read -r uri signed <<<"$best"
  if [ "$signed" = - ]; then
    echo "deb $uri $wanted main"
  else
    echo "deb [signed-by=$signed] $uri $wanted main"
  fi
}
