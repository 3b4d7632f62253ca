#!/usr/bin/env bash
# The folders of src/ form layers, lowest first; a file may include headers of its own folder and
# of the folders below it, never of a folder above it. Prints every include that runs upward and
# fails when there is one.
set -u
src=${1:-$(dirname "$0")/../src}
layers="core numeric input haplotype haplotype_set model resampling report analysis app"
cd "$src" || exit 2
grep -n -H -E '^[[:space:]]*#include "[^/"]+/' */*.h */*.cpp | awk -v layers="$layers" '
  BEGIN { n = split(layers, name, " "); for (i = 1; i <= n; i++) rank[name[i]] = i }
  {
    split($0, part, ":"); file = part[1]; line = part[2]
    own = substr(file, 1, index(file, "/") - 1)
    text = $0; sub(/^[^"]*"/, "", text); included = substr(text, 1, index(text, "/") - 1)
    if (!(own in rank)) { missing[own] = 1; next }
    if (!(included in rank) || rank[included] > rank[own]) {
      printf "%s:%s includes a header of %s, a layer above %s\n", file, line, included, own; bad = 1
    }
  }
  END {
    for (f in missing) { printf "src/%s is not in the list of layers\n", f; bad = 1 }
    exit bad
  }'
