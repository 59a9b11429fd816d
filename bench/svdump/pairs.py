#!/usr/bin/env python3
"""Runs two commands on the same file in turn (A B A B ...) and prints the
medians of their wall time, CPU time (user + system) and peak memory, and the
medians of the pair-by-pair ratios A/B. Taking the ratio of each pair, run
back to back, keeps it steady while the machine's speed drifts.

  pairs.py [--pairs N] [--warmup N] LABEL FILE -- COMMAND_A ... -- COMMAND_B ...

Each command gets FILE as its last argument; its standard output is thrown
away. A command that fails stops the run. Runs go through GNU time (for the
peak), whose own start adds about a millisecond to both sides.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, peak_file):
    """One run: (wall seconds, cpu seconds, peak KB). GNU time reports the
    peak: a child forked from this script would count the script's own
    memory, taken over before exec, as its peak."""
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command,
                               stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("pairs.py: failed: " + " ".join(command))
    with open(peak_file) as f:
        peak = int(f.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    argv = sys.argv[1:]
    if argv.count("--") != 2:
        sys.exit(__doc__)
    first = argv.index("--")
    second = argv.index("--", first + 1)
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("label")
    parser.add_argument("file")
    options = parser.parse_args(argv[:first])
    a = argv[first + 1:second] + [options.file]
    b = argv[second + 1:] + [options.file]

    peak_file = tempfile.NamedTemporaryFile(prefix="pairs-", delete=False).name
    try:
        for _ in range(options.warmup):
            run(a, peak_file)
            run(b, peak_file)
        runs_a, runs_b = [], []
        for _ in range(options.pairs):
            runs_a.append(run(a, peak_file))
            runs_b.append(run(b, peak_file))
    finally:
        os.unlink(peak_file)

    def median(runs, field):
        return statistics.median(r[field] for r in runs)

    def ratio(field):
        return statistics.median(x[field] / y[field] for x, y in zip(runs_a, runs_b)
                                 if y[field] > 0)

    size = os.path.getsize(options.file)
    print("%-22s %9d B  A %6.3f s wall %6.3f s cpu %6.1f MB | B %6.3f s wall %6.3f s cpu "
          "%6.1f MB | A/B %.2fx wall %.2fx cpu %.2fx peak | A peak %.2fx file" % (
              options.label, size, median(runs_a, 0), median(runs_a, 1),
              median(runs_a, 2) / 1024, median(runs_b, 0), median(runs_b, 1),
              median(runs_b, 2) / 1024, ratio(0), ratio(1), ratio(2),
              median(runs_a, 2) * 1024 / size))


if __name__ == "__main__":
    main()
