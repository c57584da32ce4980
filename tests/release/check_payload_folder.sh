#!/usr/bin/env bash
# Configures the build against payload folders that are each wrong in one way and checks that
# the configuration stops with a message that names the file and the problem; a sound folder,
# and one exactly at the size limit, configure.
#   check_payload_folder.sh <source folder> <toolchain file>
set -uo pipefail
source_dir="$1"
toolchain="$2"
source "$source_dir/tests/checks.sh"
source "$(dirname "$0")/payload_fixture.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One build folder serves every case: only the payload folder changes between configurations.
configure() {  # configure <payload folder>; the output is in $work/out, on one line in $work/said
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DNELVAR_BUILD_TESTS=OFF \
    "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DNELVAR_PAYLOAD_DIR=$1" >"$work/out" 2>&1
  local status=$?
  tr -s ' \n' '  ' <"$work/out" >"$work/said"
  return $status
}
said() { grep -qF -- "$1" "$work/said"; }
show_output() { sed 's/^/    /' "$work/out"; }

# The payload limit: 256 MiB for the seven files together.
limit=268435456

# Pellot2.jpg grows (a sparse file) until the seven files hold <bytes> together.
payload_of_size() {  # payload_of_size <folder> <bytes>
  local others
  others=$(find "$1" -type f ! -name Pellot2.jpg -printf '%s\n' | awk '{ total += $1 } END { print total }')
  truncate -s $(($2 - others)) "$1/Pellot2.jpg"
}

# Each case breaks a fresh sound folder ($1) in one way.
folder_absent()          { rm -rf "$1"; }
folder_is_a_file()       { rm -rf "$1"; echo not a folder > "$1"; }
three_files_missing()    { rm "$1/Corvex.exe" "$1/Fenwy.dll" "$1/zh/nelvar.exe"; }
empty_file()             { : > "$1/Lumbra.dll"; }
folder_for_a_file()      { rm "$1/Pellot.png"; mkdir "$1/Pellot.png"; echo x > "$1/Pellot.png/inside.png"; }
name_differs_by_case()   { mv "$1/Corvex.exe" "$1/corvex.exe"; }
folder_differs_by_case() { mv "$1/en" "$1/EN"; }
extra_file()             { echo notes > "$1/readme.txt"; }
extra_file_in_en()       { echo symbols > "$1/en/nelvar.pdb"; }
extra_folder()           { mkdir -p "$1/old/2023"; echo old > "$1/old/2023/Corvex.exe"; }
dangling_link()          { rm "$1/Fenwy.dll"; ln -s "$1/nowhere.dll" "$1/Fenwy.dll"; }
one_byte_too_large()     { payload_of_size "$1" $((limit + 1)); }
payload_of_size_limit()  { payload_of_size "$1" $limit; }
en_folder_linked()       { mv "$1/en" "$work/en-elsewhere"; ln -s "$work/en-elsewhere" "$1/en"; }

# case | what the message must say (phrases separated by "|", @ is the work folder) | what it
# must not say
cases=(
  "folder_absent|the folder @/payload does not exist|is missing"
  "folder_is_a_file|@/payload is a file, not a folder|is missing"
  "three_files_missing|Corvex.exe is missing|Fenwy.dll is missing|zh/nelvar.exe is missing|unexpected"
  "empty_file|Lumbra.dll is empty|is missing"
  "folder_for_a_file|Pellot.png is a folder; it must be a file|inside.png"
  "name_differs_by_case|found corvex.exe; the name must be Corvex.exe|is missing"
  "folder_differs_by_case|found EN/nelvar.exe; the name must be en/nelvar.exe|unexpected"
  "extra_file|unexpected file readme.txt|is missing"
  "extra_file_in_en|unexpected file en/nelvar.pdb|is missing"
  "extra_folder|unexpected folder old|old/2023"
  "dangling_link|Fenwy.dll is a link to a file that does not exist|is missing"
  "one_byte_too_large|too large|268435457 bytes|Pellot2.jpg: 268435|32-bit|is missing"
)

# stops_with_message <case entry>: the configuration against the broken folder fails and its
# message says every phrase of the entry and not the rejected one.
stops_with_message() {
  local fields phrase good=0
  IFS='|' read -r -a fields <<<"$1"
  rm -rf "$work/payload"
  nelvar_make_payload_folder "$work/payload"
  "${fields[0]}" "$work/payload"
  if configure "$work/payload"; then
    echo "    the configuration did not stop"
    return 1
  fi
  for phrase in "${fields[@]:1:${#fields[@]}-2}"; do
    phrase="${phrase//@/$work}"
    said "$phrase" || { echo "    the message does not say: $phrase"; good=1; }
  done
  if said "${fields[-1]}"; then echo "    the message should not say: ${fields[-1]}"; good=1; fi
  [ $good = 0 ] || show_output
  return $good
}

sound_folder_configures() {
  rm -rf "$work/payload"
  nelvar_make_payload_folder "$work/payload"
  [ $# = 0 ] || "$@" "$work/payload"
  configure "$work/payload" || { show_output; return 1; }
}

relative_folder_configures() {
  mkdir -p "$work/other"
  (cd "$work/other" && nelvar_make_payload_folder relative-payload &&
   cmake -S "$source_dir" -B "$work/build" -DNELVAR_PAYLOAD_DIR=relative-payload) >"$work/out" 2>&1 ||
    { show_output; return 1; }
}

# A folder that changes after the configuration is checked again at the next build.
later_change_stops_the_build() {
  sound_folder_configures || return 1
  echo notes > "$work/payload/readme.txt"
  if ninja -C "$work/build" build.ninja >"$work/out" 2>&1; then
    echo "    the build went on"
    return 1
  fi
  tr -s ' \n' '  ' <"$work/out" >"$work/said"
  said "unexpected file readme.txt" || { show_output; return 1; }
}

check "a sound payload folder configures" sound_folder_configures
check "a payload folder named relative to the current folder configures" relative_folder_configures
for entry in "${cases[@]}"; do
  check "${entry%%|*}: the configuration stops and says what is wrong" stops_with_message "$entry"
done
check "a payload of exactly $limit bytes configures" sound_folder_configures payload_of_size_limit
check "a payload whose en folder is a link configures" sound_folder_configures en_folder_linked
check "a file added after the configuration stops the next build" later_change_stops_the_build
checks_done
