#!/usr/bin/env bash
# Release builds, in one folder of their own:
# 1. The program builds with a ready-made payload folder of other files than the run's, and the
#    product checks pass on it: its kind, resources, sums, and the files it carries.
# 2. The same folder, configured again with the run's own payload and built, gives the run's
#    program byte for byte, and the same sums. Every object of that program was compiled in this
#    folder from a clean start, and only what the payload changes was built again: the build is
#    reproducible in another folder, and leaves nothing of the payload that a folder held before.
#   check_release_builds.sh <source folder> <toolchain file> <the run's nelvar-setup.exe> [<the run's NELVAR_PAYLOAD_DIR>]
set -uo pipefail
source_dir="$1"
toolchain="$2"
run_exe="$3"
run_payload="${4:-}"
run_build="$(dirname "$run_exe")"
source "$(dirname "$0")/payload_fixture.sh"
source "$source_dir/tests/checks.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Configures the folder with the payload folder given (empty: the sample payload) and builds the
# program with its sums; the build's output goes to the log.
build_with() {
  { cmake -S "$source_dir" -B "$work/build" -G Ninja -DNELVAR_BUILD_TESTS=OFF \
      "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DNELVAR_PAYLOAD_DIR=$1" &&
    ninja -C "$work/build" nelvar-setup release_sums; } >>"$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log"; return 1; }
}

nelvar_make_payload_folder "$work/payload"
if ! build_with "$work/payload"; then
  echo "not ok - the program builds with a ready-made payload folder"
  exit 1
fi
echo "ok - the program builds with a ready-made payload folder"
product="$(bash "$source_dir/tests/product/check_executable.sh" "$work/build/nelvar-setup.exe" "$source_dir" "$work/payload")"
echo "$product"
check "the product checks pass with a ready-made payload folder" test -z "$(grep '^not ok' <<<"$product")"

if build_with "$run_payload"; then
  check "built again with the run's payload, the folder gives the run's program byte for byte" \
    cmp "$run_exe" "$work/build/nelvar-setup.exe"
  check "built again with the run's payload, the folder gives the run's sums" \
    bash -c "cmp '$run_build/nelvar-setup.exe.sha256' '$work/build/nelvar-setup.exe.sha256' && cmp '$run_build/payload.sha256' '$work/build/payload.sha256'"
else
  check "the folder builds again with the run's payload" false
fi
checks_done
