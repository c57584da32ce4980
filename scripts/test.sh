#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit program with its tests, and runs every test under
# Wine on a virtual display. Arguments are passed on to ctest (e.g. -R install).
# NELVAR_PAYLOAD_DIR=<folder> builds and tests the program with the files of that folder; the
# test cases that start the sample payload's own nelvar.exe and read its start report are then
# skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/fixed-layout.sh"
bash "$root/scripts/install-deps.sh"

export NELVAR_HEADLESS=1
source "$root/scripts/wine-env.sh"
source "$root/scripts/build.sh"
mkdir -p "$NELVAR_BUILD_DIR"

nelvar_enable_i386
nelvar_build "$NELVAR_BUILD_DIR/i686" i686 "$(nelvar_payload_option)"
if [ -n "${NELVAR_PAYLOAD_DIR:-}" ]; then
  echo "Testing the program with the files of $NELVAR_PAYLOAD_DIR: the cases that read the start" \
       "report of the sample payload's nelvar.exe are skipped." >&2
fi

# The prepared prefix, its wineserver and the display serve the tests that change nothing that
# others see; every other test copies the prefix into a Wine session of its own
# (scripts/wine-session).
trap nelvar_stop_all EXIT
nelvar_start_display
nelvar_prepare_prefix
nelvar_start_wineserver

# The tests run side by side. Most of their time is waiting (the program's own pauses, its
# patience with files that another program holds, Wine starting up), not computing: four at a
# time for each core was the fastest on two cores (three were slower, four and a half no faster).
# CTEST_PARALLEL_LEVEL, or a -j among the arguments, chooses otherwise.
jobs="${CTEST_PARALLEL_LEVEL:-$(( $(nproc) * 4 ))}"

if [ "$NELVAR_I386" = native ]; then
  cd "$NELVAR_BUILD_DIR/i686"
  ctest --output-on-failure --timeout 1200 -j "$jobs" "$@"
  exit
fi
# Under CPU emulation some tests are not dependable on the 32-bit build (label "unemulated"):
# input driven from another process is lost against the slow program, the shell steps fault
# inside Wine's system calls, and a thread that ends itself may hang. They run on a 64-bit build
# of the same sources, side by side. Every other test runs on the 32-bit build, one at a time:
# each 32-bit process keeps a core busy for seconds from its start, so side by side they would
# gain at most the number of cores, while the tests that time a wait would share the processor
# with their neighbours' emulation.
nelvar_build "$NELVAR_BUILD_DIR/x86_64" x86_64 "$(nelvar_payload_option)"
(cd "$NELVAR_BUILD_DIR/i686" && ctest --output-on-failure --timeout 1200 -j 1 -LE unemulated "$@")
cd "$NELVAR_BUILD_DIR/x86_64"
ctest --output-on-failure --timeout 1200 -j "$jobs" -L unemulated "$@"
