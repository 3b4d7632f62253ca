#!/usr/bin/env bash
# The folders of src/ form layers, lowest first; a file may include headers of its own folder and
# of the folders below it, never of a folder above it. Prints every include that runs upward and
# fails when there is one.
set -u
src=${1:-$(dirname "$0")/../src}
layers=(core numeric input haplotype haplotype_set model resampling report analysis app)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "src/$folder is not in the list of layers"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    included=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    other=$(rank "$included")
    if [ "$other" -lt 0 ] || [ "$other" -gt "$own" ]; then
      echo "${file#"$src"/}:$line includes a header of $included, a layer above $folder"
      status=1
    fi
  done < <(grep -n -H -E '^[[:space:]]*#include "[^/"]+/' "$dir"*.h "$dir"*.cpp 2>/dev/null)
done
exit $status
