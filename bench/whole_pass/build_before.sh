#!/bin/bash
# Builds whole_pass from older source (a commit before this work) for
# run.py --against: a git worktree of REV under build/, this checkout's
# whole_pass.cpp added to it, the release preset, that one target.
#
#   bench/whole_pass/build_before.sh REV     # prints the binary's path
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
REV="$(git rev-parse --short "${1:?usage: build_before.sh REV}")"
SRC="$ROOT/build/before-$REV"
if [ ! -d "$SRC" ]; then git worktree add --detach "$SRC" "$REV" >/dev/null 2>&1; fi
mkdir -p "$SRC/bench/whole_pass"
cp bench/whole_pass/whole_pass.cpp "$SRC/bench/whole_pass/"
if ! grep -q whole_pass "$SRC/bench/CMakeLists.txt"; then
  printf 'if(NOT WIN32)\n  add_executable(whole_pass whole_pass/whole_pass.cpp)\n  target_link_libraries(whole_pass PRIVATE bv_companion)\nendif()\n' \
    >>"$SRC/bench/CMakeLists.txt"
fi
cd "$SRC"
[ -d build/release-linux ] || cmake --preset release-linux >/dev/null
cmake --build --preset release-linux --target whole_pass >/dev/null
echo "$SRC/build/release-linux/bench/whole_pass"
