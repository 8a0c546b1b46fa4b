#!/usr/bin/env python3
"""The band engine's threads: how its time on one board falls as it is
given more of them.

For each board and each N of --threads-list, `batch_solver --threads N
BOARD` runs --runs times, the thread counts taken in turn (1, 2, 4, ...,
then 1, 2, 4, ... again), so that a change in the machine's load falls on
every N alike. Each run is a child of GNU time, which gives its wall
seconds, its CPU seconds (user + system) and its peak memory. Per board and
N, the median run of each figure is printed, the wall seconds' least and
most in brackets, and the cost: N times the median wall seconds over the
median on one thread (1.0 where the N threads share the work perfectly; the
goal is 1.5 or less). Every count must be the same, and the same as
bench/boards/COUNTS.tsv's where that holds an exact count: a board where
one differs is marked DISAGREE, said again at the end, and the status is 1.

Usage: bench/thread_scaling.py [--build DIR] [--threads-list 1,2,4,8,15]
           [--runs 3] [--out FILE] [--note TEXT] BOARD...
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import header
from engine_vs_yardstick import board_name, count_in, known_counts

PROGRAM = "thread_scaling.py"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    """Says MESSAGE on standard error and ends with status 2."""
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    sys.exit(2)


def measured(argv):
    """Runs a command under GNU time: (status, wall s, CPU s, peak MiB,
    standard output)."""
    with tempfile.NamedTemporaryFile("r") as figures:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-o", figures.name, "-f", "%U %S %M"] + argv,
                              capture_output=True, text=True)
        wall = time.perf_counter() - start
        user, system, kib = figures.read().split()[-3:]
    return done.returncode, wall, float(user) + float(system), int(kib) / 1024, done.stdout


class Scaling:
    """One run over the boards: the table's lines and the disagreements."""

    def __init__(self, args, out):
        self.args = args
        self.out = out
        self.solver = os.path.join(os.path.abspath(args.build), "batch_solver")
        self.known = known_counts()
        self.disagreements = []
        if not os.access(self.solver, os.X_OK):
            fail(f"{self.solver}: no such program")

    def say(self, line):
        print(line, flush=True)
        if self.out:
            self.out.write(line + "\n")
            self.out.flush()

    def head(self):
        self.say(f"{'board':<28} {'threads':>7} {'wall s':>9} {'(least-most)':>17} "
                 f"{'N x t/t(1)':>10} {'cpu s':>9} {'cpu/cpu(1)':>10} {'MiB':>6}  check")

    def board(self, path):
        """Runs the board on each thread count --runs times, in turn; its
        lines of the table."""
        name = board_name(path, None)
        runs = {n: [] for n in self.args.threads}
        for _ in range(self.args.runs):
            for n in self.args.threads:
                runs[n].append(measured([self.solver, "--threads", str(n), path]))
        check = self.check(name, runs)
        walls = {n: statistics.median(r[1] for r in rs) for n, rs in runs.items()}
        cpus = {n: statistics.median(r[2] for r in rs) for n, rs in runs.items()}
        first = self.args.threads[0]
        for n, rs in runs.items():
            spread = f"({min(r[1] for r in rs):.3g}-{max(r[1] for r in rs):.3g})"
            cost = n * walls[n] / (first * walls[first])
            self.say(f"{name:<28} {n:>7} {walls[n]:>9.3g} {spread:>17} {cost:>10.2f} "
                     f"{cpus[n]:>9.3g} {cpus[n] / cpus[first]:>10.2f} "
                     f"{statistics.median(r[3] for r in rs):>6.0f}  {check}")

    def check(self, name, runs):
        """"same" where every run's count agrees with the others and with
        COUNTS.tsv; DISAGREE (kept for the end) where not, or where a run
        failed."""
        counts = {count_in(r[4]) if r[0] == 0 else f"status {r[0]}"
                  for rs in runs.values() for r in rs}
        if name in self.known:
            counts.add(self.known[name])
        if len(counts) == 1 and isinstance(next(iter(counts)), int):
            return "same"
        self.disagreements.append(f"{name}: " + ", ".join(str(c) for c in counts))
        return "!!! DISAGREE !!!"

    def end(self):
        self.say(f"\n(median of {self.args.runs} runs each, the thread counts in turn; wall s: "
                 "the least and most in brackets; N x t/t(1): N times the wall time over "
                 f"that on {self.args.threads[0]} thread(s), 1.0 at perfect sharing; cpu s: "
                 "user + system of the process; MiB: its peak memory, by GNU time)")
        for line in self.disagreements:
            self.say(f"DISAGREE: {line}")
            print(f"{PROGRAM}: DISAGREE: {line}", file=sys.stderr)
        return 1 if self.disagreements else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="the build whose batch_solver runs")
    parser.add_argument("--threads-list", default="1,2,4,8,15", help="the thread counts, in order")
    parser.add_argument("--runs", type=int, default=3, help="runs of each thread count")
    parser.add_argument("--out", help="the table, headed by the build and the machine, here too")
    parser.add_argument("--note", action="append", default=[],
                        help="a line for the header (how the machine was loaded)")
    parser.add_argument("boards", nargs="+", metavar="BOARD")
    args = parser.parse_args()
    try:
        args.threads = [int(n) for n in args.threads_list.split(",")]
    except ValueError:
        args.threads = []
    if not args.threads or min(args.threads) < 1 or args.runs < 1:
        fail("--threads-list takes counts of 1 or more, such as 1,2,4; --runs 1 or more")
    if not os.access("/usr/bin/time", os.X_OK):
        fail("/usr/bin/time: missing (Debian's package time)")
    out = open(args.out + ".tmp", "w") if args.out else None
    scaling = Scaling(args, out)
    if out:
        out.write("\n".join(header.header_lines(args.build)) + "\n")
        out.write("".join(f"{line}\n" for line in args.note) + "\n")
    scaling.head()
    for board in args.boards:
        scaling.board(os.path.abspath(board))
    status = scaling.end()
    if out:
        out.close()
        os.replace(args.out + ".tmp", args.out)
    return status


if __name__ == "__main__":
    sys.exit(main())
