#!/bin/bash
# svdump (read, hash, evaluate, convert, JSON, write: the whole upload record)
# against the stock lua5.1 interpreter only loading and running the same file,
# run in turn (A B A B ..., after a warm-up) on two generated game-style files
# (string keys, and tables keyed by numbers) and on each real SavedVariables
# file. Prints per file the medians of wall and CPU time and peak memory, and
# the medians of the pair-by-pair ratios. Then the same files once more with
# both sides inside one process (svdump_in_process), which leaves out the
# start of a process: about 1.7 ms of CPU here even for /bin/true, more than
# the whole work on the small real files.
#
#   bench/svdump/run.sh [REAL_DIR]
#
# REAL_DIR: folder of real SavedVariables files (*.lua); default ../shared/realsv
# beside the checkout, skipped with a message when absent.
# Environment: SIZE_MB (generated file, default 20), PAIRS (default 9),
# SVDUMP (a binary to measure instead of building the release one; the
# in-process part then uses SVDUMP_IN_PROCESS, or is left out).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
REAL_DIR="${1:-$ROOT/../shared/realsv}"
SIZE="${SIZE_MB:-20}"
PAIRS="${PAIRS:-9}"

if [ -z "${SVDUMP:-}" ]; then
  # The build that ships (the .deb's release preset).
  [ -d build/release-linux ] || cmake --preset release-linux >/dev/null
  cmake --build --preset release-linux --target svdump svdump_in_process -j1 >/dev/null
  SVDUMP="$ROOT/build/release-linux/tools/svdump/svdump"
  SVDUMP_IN_PROCESS="$ROOT/build/release-linux/bench/svdump_in_process"
fi
if ! command -v lua5.1 >/dev/null || [ ! -x /usr/bin/time ]; then scripts/setup bench; fi
command -v lua5.1 >/dev/null || { echo "run.sh: lua5.1 is still missing" >&2; exit 1; }

DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
python3 bench/svdump/generate.py "$DIR/synthetic.lua" "$SIZE" --stock
python3 bench/svdump/generate.py "$DIR/numbers.lua" "$SIZE" --stock --numbers
python3 bench/svdump/generate.py "$DIR/past-limits.lua" "$SIZE"

pairs() {  # label file
  python3 bench/svdump/pairs.py --pairs "$PAIRS" "$1" "$2" -- "$SVDUMP" -- lua5.1
}

echo "A = $SVDUMP, B = lua5.1; medians of $PAIRS pairs after a warm-up"
pairs "synthetic ${SIZE} MB" "$DIR/synthetic.lua"
pairs "number keys ${SIZE} MB" "$DIR/numbers.lua"
if [ -d "$REAL_DIR" ]; then
  for file in "$REAL_DIR"/*.lua; do
    pairs "$(basename "$file")" "$file"
  done
else
  echo "no real files in $REAL_DIR: skipped"
fi
if [ -n "${SVDUMP_IN_PROCESS:-}" ]; then
  "$SVDUMP_IN_PROCESS" --pairs "$PAIRS" "$DIR/synthetic.lua" "$DIR/numbers.lua"
  if [ -d "$REAL_DIR" ]; then "$SVDUMP_IN_PROCESS" --pairs "$PAIRS" "$REAL_DIR"/*.lua; fi
fi
# Past the stock compiler's constant limit lua5.1 cannot run the file at all;
# svdump alone, for its time and peak against the file's size.
python3 - "$SVDUMP" "$DIR/past-limits.lua" "$PAIRS" <<'PY'
import os, statistics, subprocess, sys, time
svdump, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
peak_file = path + ".peak"
runs = []
for _ in range(n + 1):
    start = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file, svdump, path],
                         stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: svdump " + path)
    with open(peak_file) as f:
        peak_kb = int(f.read().split()[-1])
    runs.append((time.monotonic() - start, usage.ru_utime + usage.ru_stime, peak_kb))
runs = runs[1:]
size = os.path.getsize(path)
peak = statistics.median(r[2] for r in runs) * 1024
print("%-22s %9d B  A %6.3f s wall %6.3f s cpu %6.1f MB (%.2fx the file); lua5.1 cannot load it"
      % ("past the stock limits", size, statistics.median(r[0] for r in runs),
         statistics.median(r[1] for r in runs), peak / 2**20, peak / size))
PY
