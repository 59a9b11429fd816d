# shellcheck shell=bash
# The start of the package tests (sourced with their arguments, CPACK
# BUILD_DIR ICO VERSION): sets cpack, build, ico and version, brings in
# package_checks.sh, makes $scratch (removed on exit) and defines fail(),
# which counts $failures, and make_package.

cpack=$1 build=$2 ico=$3 version=$4
. "$(dirname "${BASH_SOURCE[0]}")/package_checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# make_package GENERATOR FILE: cpack makes the package into $scratch/out,
# where it must be named FILE; the test ends when it is not.
make_package() {
  if ! "$cpack" -G "$1" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
  fi
  if [ ! -f "$scratch/out/$2" ]; then
    ls "$scratch/out" >&2
    echo "FAIL: no $2" >&2
    exit 1
  fi
}
