#!/usr/bin/env python3
"""The band engine against the plain search, board by board.

For each board: its count, the plain search's time (batch_solver --engine
plain) and the engine's (batch_solver, one thread, then all of this
machine's cores where the engine runs longer than a second), their ratio,
the engine's table entries (its --stats) and the peak memory of its
process. The plain search is run up to --plain-at-most completions (by the
engine's count); above that its time is the count times its rate per
completion on minute_long, marked "~" (at 4 us a completion, 10^9
completions take an hour). The figures each engine count gives are checked
against the plain count where both ran, and the empty board's and the band
of three shifted rows' against the published figures.

Usage: bench/engine.py [--build DIR] [--plain-at-most N] [BOARD...]
"""

import argparse
import os
import re
import resource
import subprocess
import sys
import time

import header
from split_count import DEFAULT_BOARDS

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEAVY = ["bench/boards/heavy/two_clues_below_a_band.txt",
         "bench/boards/heavy/one_clue_below_a_band.txt",
         "bench/boards/heavy/a_band_alone.txt",
         "bench/boards/heavy/two_rows.txt"]
PUBLISHED = {"a_band_alone": 7802998272, "empty": 6670903752021072936960}
STATS = re.compile(r"first band (\d+) fillings, (\d+) column states; table entries (\d+) \+ (\d+)")


def measured(argv):
    """Runs a command in a child of its own; its wall time, output, error and
    peak memory (MiB)."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.perf_counter()\n"
             "p = subprocess.run(sys.argv[1:], capture_output=True, text=True)\n"
             "t = time.perf_counter() - t\n"
             "sys.stderr.write(p.stderr)\n"
             "print(p.returncode, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
             "sys.stdout.write(p.stdout)\n")
    done = subprocess.run([sys.executable, "-c", probe] + argv, capture_output=True, text=True)
    head, _, out = done.stdout.partition("\n")
    status, wall, peak = head.split()
    if int(status) != 0:
        raise RuntimeError(f"{' '.join(argv)}: status {status}: {done.stderr.strip()}")
    return float(wall), out, done.stderr, int(peak) / 1024


def count_of(out):
    return int(out.strip().split("\t")[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--plain-at-most", type=int, default=30000000)
    parser.add_argument("boards", nargs="*")
    args = parser.parse_args()
    batch = os.path.join(args.build, "batch_solver")
    boards = [os.path.join(ROOT, b) for b in (args.boards or DEFAULT_BOARDS + HEAVY)]
    empty = os.path.join(args.build, "bench-empty.txt")
    with open(empty, "w") as f:
        f.write(" ".join(["0"] * 81) + "\n")
    boards.append(empty)
    cores = len(os.sched_getaffinity(0))
    print("\n".join(header.header_lines(args.build)))
    print(f"cores: {cores} this process may use\n")
    print(f"{'board':<28} {'completions':>24} {'plain s':>10} {'engine s':>9} {'ratio':>9} "
          f"{'on ' + str(cores) + ' s':>8} {'top states':>10} {'entries':>9} {'peak MiB':>8}")
    rate = None
    for board in boards:
        name = os.path.splitext(os.path.basename(board))[0].replace("bench-", "")
        wall, out, err, peak = measured([batch, "--stats", board])
        count = count_of(out)
        stats = STATS.search(err)
        threaded = ""
        if wall > 1:
            twall, tout, _, _ = measured([batch, "--threads", str(cores), board])
            assert count_of(tout) == count, (board, tout)
            threaded = f"{twall:.3g}"
        if count <= args.plain_at_most:
            plain, pout, _, _ = measured([batch, "--engine", "plain", board])
            assert count_of(pout) == count, (board, pout, out)
            plain_text = f"{plain:.3g}"
            if name == "minute_long":
                rate = plain / count
        else:
            plain = count * rate if rate else float("nan")
            plain_text = f"~{plain:.3g}"
        if name in PUBLISHED:
            assert count == PUBLISHED[name], (name, count)
        print(f"{name:<28} {count:>24} {plain_text:>10} {wall:>9.3g} {plain / wall:>9.3g} "
              f"{threaded:>8} {stats.group(2) if stats else '-':>10} "
              f"{int(stats.group(3)) + int(stats.group(4)) if stats else '-':>9} {peak:>8.0f}",
              flush=True)
    print("\n(~: the plain search's time from its rate on minute_long, "
          f"{rate * 1e6 if rate else float('nan'):.2f} us a completion; ratio: plain / engine on one thread)")


if __name__ == "__main__":
    main()
