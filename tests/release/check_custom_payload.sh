#!/usr/bin/env bash
# Builds the program with a ready-made payload folder of other files than the sample's and
# runs the product checks on it: its kind, resources, sums, the files it carries, and that a
# second clean build with the same folder gives the same bytes.
#   check_custom_payload.sh <source folder> <toolchain file>
set -uo pipefail
source_dir="$1"
toolchain="$2"
source "$(dirname "$0")/payload_fixture.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

nelvar_make_payload_folder "$work/payload"
if ! { cmake -S "$source_dir" -B "$work/build" -G Ninja -DNELVAR_BUILD_TESTS=OFF \
         "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DNELVAR_PAYLOAD_DIR=$work/payload" &&
       ninja -C "$work/build" nelvar-setup release_sums; } >"$work/build.log" 2>&1; then
  tail -30 "$work/build.log"
  echo "not ok - the program builds with a ready-made payload folder"
  exit 1
fi
echo "ok - the program builds with a ready-made payload folder"
bash "$source_dir/tests/product/check_executable.sh" \
  "$work/build/nelvar-setup.exe" "$source_dir" "$work/payload" "$work/payload"
