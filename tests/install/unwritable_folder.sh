#!/usr/bin/env bash
# Runs a test program with a folder that it may not write: a user's desktop folder pointed at a
# folder that only others may write, which holds an earlier shortcut (nelvar.lnk, the bytes "the
# earlier shortcut"). The mode 0555 keeps any user but root out; root writes whatever the mode
# says, so where the tests run as root the folder is made immutable too (chattr +i), which binds
# root as well. The test program finds the folder's Windows path in NELVAR_UNWRITABLE_FOLDER, and
# checks that it cannot write there before it relies on it. The folder is made anew for each run
# and removed at the end, whatever ends the program; should this script itself be killed
# (SIGKILL), the next run removes it, or `chattr -i <folder>` lets it go.
#
# Usage: unwritable_folder.sh <folder> <program> [arguments...]
set -u
folder="$(realpath -m "$1")"
shift

remove_folder() {
  if [ -d "$folder" ]; then
    chattr -i "$folder" 2>/dev/null
    chmod 0755 "$folder"
    rm -rf "$folder"
  fi
}
remove_folder
mkdir -p "$folder"
printf 'the earlier shortcut' > "$folder/nelvar.lnk"
chmod 0555 "$folder"
if [ "$(id -u)" -eq 0 ] && ! chattr +i "$folder"; then
  echo "unwritable_folder.sh: $folder cannot be made immutable; root could write there" >&2
fi
trap remove_folder EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
export NELVAR_UNWRITABLE_FOLDER="Z:${folder//\//\\}"
"$@"
