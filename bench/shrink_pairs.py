#!/usr/bin/env python3
"""Times two commands in turn, A B A B ..., after one warm-up run of each, and
prints the medians of wall time and peak memory of each and the median of the
pair-by-pair wall ratios A/B. Taking the runs in pairs keeps the ratio fair
when the machine's speed drifts (other work on it).

  shrink_pairs.py PAIRS 'COMMAND A' 'COMMAND B'

Each command is split as a shell splits words but run without a shell; its
output is discarded. Peak memory is the largest resident size of the process,
as the kernel reports it when the process is reaped.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(argv):
    """Wall seconds and peak resident MB of one run; exits on a failure."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}): {err.strip()}")
    return wall, usage.ru_maxrss / 1024  # KB on Linux


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    pairs = int(sys.argv[1])
    a, b = shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
    run(a)
    run(b)
    wa, wb, ma, mb, ratios = [], [], [], [], []
    for _ in range(pairs):
        ta, pa = run(a)
        tb, pb = run(b)
        wa.append(ta)
        wb.append(tb)
        ma.append(pa)
        mb.append(pb)
        ratios.append(ta / tb)
    med = statistics.median
    print(f"A {med(wa):.3f} s, {med(ma):.0f} MB | B {med(wb):.3f} s, {med(mb):.0f} MB"
          f" | A/B wall {med(ratios):.2f} (pairs {min(ratios):.2f} to {max(ratios):.2f})")


if __name__ == "__main__":
    main()
