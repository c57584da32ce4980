#!/usr/bin/env bash
# Runs a test program beside a planter of Unix symbolic links, which stand in for the links and
# junctions that a user without privileges can put in a folder of their own (Wine follows a Unix
# link wherever a path leads through it). The test program asks for links through files in the
# work folder, whose Windows path it finds in NELVAR_LINK_WORK:
#
#   plant     first line: a folder of the work folder; then one name a line. While this file
#             exists, every name that is missing in <folder>/desktop (a link that was removed,
#             or never made) is made a link to <work>/<folder>/targets/<name>; a name that
#             something else has is left alone.
#   stopped   made by the planter once it has seen that "plant" is gone: no link comes after it.
#
# Usage: plant_links.sh <work folder> <program> [arguments...]
set -u
work="$1"
shift
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
export NELVAR_LINK_WORK="Z:${work//\//\\}"

plant() {
  local folder name link
  while :; do
    if [ -f "$work/plant" ]; then
      rm -f "$work/stopped"
      folder=""
      while IFS= read -r name || [ -n "$name" ]; do
        name="${name%$'\r'}"
        [ -n "$name" ] || continue
        if [ -z "$folder" ]; then folder="$name"; continue; fi
        link="$work/$folder/desktop/$name"
        [ -e "$link" ] || [ -L "$link" ] || ln -s "$work/$folder/targets/$name" "$link" 2>/dev/null || true
      done < "$work/plant"
    elif [ ! -e "$work/stopped" ]; then
      touch "$work/stopped"
    fi
    sleep 0.02
  done
}

plant &
planter=$!
"$@"
code=$?
kill "$planter" 2>/dev/null
wait "$planter" 2>/dev/null
rm -rf "$work"
exit "$code"
