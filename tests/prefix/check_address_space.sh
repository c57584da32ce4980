#!/usr/bin/env bash
# Checks that the test run starts Wine's processes so that nothing can take the address of
# Windows' shared user data (0x7ffe0000) before Wine maps it there (scripts/fixed-layout.sh): the
# heap of a 64-bit and of a 32-bit Wine process of the run begins right after Wine's loader, not
# somewhere that Linux chose at random. Run by ctest from the test command, in the run's prefix;
# the programs it starts change nothing.
#   check_address_space.sh <source folder>
set -uo pipefail
source_dir="$1"
source "$source_dir/scripts/wine-env.sh"
source "$source_dir/tests/checks.sh"

read -r personality < /proc/self/personality
check "the test run has no address-space randomisation (personality $personality)" \
  test $(( 0x$personality & 0x0040000 )) != 0

# The Linux process of a Windows command that waits a little, found by a word in its command line
# and by its loader (Wine's 64-bit or 32-bit one); prints the first address of its heap and the end
# of the loader's image, as /proc gives them.
heap_after_loader() {
  local program="$1" marker="$2" loader_name="$3" pid="" candidate i
  "$NELVAR_WINE" "$program" /c "echo $marker >nul & ping -n 3 127.0.0.1 >nul" >/dev/null 2>&1 &
  local started=$!
  for i in $(seq 100); do
    for candidate in $(pgrep -f -- "$marker"); do
      [ "$(basename "$(readlink "/proc/$candidate/exe" 2>/dev/null)")" = "$loader_name" ] &&
        grep -q '\[heap\]' "/proc/$candidate/maps" 2>/dev/null && pid="$candidate"
    done
    [ -n "$pid" ] && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then echo "none none"; wait "$started"; return; fi
  local loader heap
  loader="$(awk '$6 ~ /\/wine(64)?$/ { split($1, range, "-"); end = range[2] } END { print end }' "/proc/$pid/maps")"
  heap="$(awk '$6 == "[heap]" { split($1, range, "-"); print range[1]; exit }' "/proc/$pid/maps")"
  echo "${heap:-none} ${loader:-none}"
  wait "$started"
}

for bits in 64 32; do
  if [ "$bits" = 64 ]; then
    program='C:\windows\system32\cmd.exe' loader_name=wine64
  else
    program='C:\windows\syswow64\cmd.exe' loader_name=wine
  fi
  read -r heap loader <<<"$(heap_after_loader "$program" "nelvar-layout-$bits-$$" "$loader_name")"
  check "a $bits-bit Wine process's heap begins where the loader ends (heap 0x$heap, loader's end 0x$loader)" \
    test "$heap" = "$loader" -a "$heap" != none
done
checks_done
