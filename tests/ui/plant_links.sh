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
#   links     one request a line, "<Windows path of a link>|<Windows path it points at>" (C: is
#             the prefix's drive_c, Z: the Linux root): each is made once, then the file is
#             removed, which tells the test that they are there.
#   unlinks   one Windows path a line: each that is a link is removed (Wine would remove the
#             file it points at), then the file is removed.
#
# Usage: plant_links.sh <work folder> <program> [arguments...]
set -u
work="$1"
shift
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
export NELVAR_LINK_WORK="Z:${work//\//\\}"

# The Linux path of a Windows path on C: or Z:.
unix_path() {
  local path="${1//\\//}"
  case "$path" in
    [Cc]:/*) printf '%s/drive_c/%s' "$WINEPREFIX" "${path#??/}" ;;
    [Zz]:/*) printf '/%s' "${path#??/}" ;;
    *) return 1 ;;
  esac
}

plant() {
  local folder name link target
  while :; do
    if [ -f "$work/links" ]; then
      while IFS='|' read -r link target || [ -n "$link" ]; do
        target="${target%$'\r'}"
        [ -n "$link" ] || continue
        ln -s "$(unix_path "$target")" "$(unix_path "$link")" 2>/dev/null || true
      done < "$work/links"
      rm -f "$work/links"
    fi
    if [ -f "$work/unlinks" ]; then
      while IFS= read -r link || [ -n "$link" ]; do
        link="$(unix_path "${link%$'\r'}")" || continue
        [ -L "$link" ] && rm -f "$link"
      done < "$work/unlinks"
      rm -f "$work/unlinks"
    fi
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
