#!/usr/bin/env bash
# Builds the 32-bit setup program with its tests in build/i686 (the folder that the run and test
# commands use) and says where the program and its sums are:
#
#   bash scripts/build.sh
#
# NELVAR_PAYLOAD_DIR=<folder> builds the program with the files of that folder instead of the
# sample payload (see the README, "Ship your own files"); so do the run and test commands.
#
# Sourced by the run, test, gallery and benchmark scripts, it gives them:
#   nelvar_build <folder> <i686|x86_64> [extra cmake arguments...]   configures and builds
#   nelvar_payload_option                       the cmake argument for NELVAR_PAYLOAD_DIR

nelvar_build() {
  local folder="$1" arch="$2"
  shift 2
  cmake -S "$NELVAR_ROOT" -B "$folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$NELVAR_ROOT/cmake/$arch-w64-mingw32.cmake" "$@" >"$folder.configure.log" 2>&1 ||
    { cat "$folder.configure.log" >&2; return 1; }
  ninja -C "$folder" >"$folder.build.log" 2>&1 || { tail -50 "$folder.build.log" >&2; return 1; }
  echo "Built $folder ($arch)" >&2
}

# Always given, so that a build folder made with a payload folder goes back to the sample
# payload when the variable is unset. A relative folder is taken from the current folder.
nelvar_payload_option() {
  if [ -n "${NELVAR_PAYLOAD_DIR:-}" ]; then
    echo "-DNELVAR_PAYLOAD_DIR=$(realpath -m "$NELVAR_PAYLOAD_DIR")"
  else
    echo "-DNELVAR_PAYLOAD_DIR="
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  root="$(cd "$(dirname "$0")/.." && pwd)"
  bash "$root/scripts/install-deps.sh"
  source "$root/scripts/wine-env.sh"
  mkdir -p "$NELVAR_BUILD_DIR"
  product="$NELVAR_BUILD_DIR/i686"
  nelvar_build "$product" i686 "$(nelvar_payload_option)"
  echo "The program: $product/nelvar-setup.exe"
  echo "Its sums:    $product/nelvar-setup.exe.sha256 (check in $product)"
  echo "             $product/payload.sha256 (check in the payload folder)"
fi
