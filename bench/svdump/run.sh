#!/bin/bash
# svdump on a generated 20 MB SavedVariables file: read, hash, evaluate,
# convert and JSON in one run, against the stock lua5.1 interpreter only
# running the same file. Reports wall time and peak memory (max RSS).
#   bench/svdump/run.sh [SIZE_MB]      (default 20; needs the linux build)
set -euo pipefail
cd "$(dirname "$0")/../.."
SIZE="${1:-20}"
SVDUMP=build/linux/tools/svdump/svdump
cmake --build --preset linux --target svdump >/dev/null
command -v lua5.1 >/dev/null || { echo "run.sh: needs the lua5.1 package" >&2; exit 1; }

DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
python3 bench/svdump/generate.py "$DIR/full.lua" "$SIZE"
python3 bench/svdump/generate.py "$DIR/stock.lua" "$SIZE" --stock

# Runs a command with its output discarded; prints "wall_seconds cpu_seconds
# peak_kb" (cpu: user + system, steadier than wall time on a busy machine).
measure() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(p.pid, 0)
elapsed = time.monotonic() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: " + " ".join(sys.argv[1:]))
print("%.3f %.3f %d" % (elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
PY
}

report() {  # name file wall cpu kb
  local bytes; bytes=$(stat -c %s "$2")
  awk -v n="$1" -v b="$bytes" -v w="$3" -v c="$4" -v k="$5" 'BEGIN {
    printf "%-32s %6.3f s wall %6.3f s cpu %7.1f MB peak (%.2fx file)\n", n, w, c, k / 1024, k * 1024 / b }'
}

read -r lua_w lua_c lua_kb < <(measure lua5.1 "$DIR/stock.lua")
read -r svs_w svs_c svs_kb < <(measure "$SVDUMP" "$DIR/stock.lua")
read -r svf_w svf_c svf_kb < <(measure "$SVDUMP" "$DIR/full.lua")
echo "files: $(stat -c %s "$DIR/full.lua") and $(stat -c %s "$DIR/stock.lua") bytes"
report "lua5.1, stock-limit variant" "$DIR/stock.lua" "$lua_w" "$lua_c" "$lua_kb"
report "svdump, stock-limit variant" "$DIR/stock.lua" "$svs_w" "$svs_c" "$svs_kb"
report "svdump, past the stock limits" "$DIR/full.lua" "$svf_w" "$svf_c" "$svf_kb"
awk -v a="$svs_w" -v b="$lua_w" -v c="$svs_c" -v d="$lua_c" 'BEGIN {
  printf "svdump / lua5.1: %.2fx wall, %.2fx cpu\n", a / b, c / d }'
