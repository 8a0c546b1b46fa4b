#!/usr/bin/env python3
"""board_estimate against the truth on the bench boards.

For each board: the true count and steps (the real search, run to its
end once), then the estimate after 0.1 s, 1 s and 10 s of probes, with
the exact finish below 24 open cells (the default) and with plain probes:
the count's and the steps' estimates, the half-width of their 95 %
intervals relative to the truth, and whether the interval holds it; then,
over SEEDS seeds of 1 s each, the share of seeds whose interval holds the
true count and the true steps. The time each estimate gives is beside the
search's true time.

Usage: bench/estimate.py [--build DIR] [--seeds N] [--times LIST] [BOARD...]
"""

import argparse
import os
import re
import subprocess
import sys

import header
from split_count import DEFAULT_BOARDS  # the bench boards, and the example

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXACT = re.compile(r"completions: (\d+) \(exact.*\nsearch steps: (\d+) \(exact\)\ntime: (\S+) s")
PROBES = re.compile(r"(\d+) probes in")
COUNT = re.compile(r"completions: about (\S+), 95 % interval (\S+) to (\S+)")
NONE = re.compile(r"completions: no completion reached")
STEPS = re.compile(r"search steps: about (\S+), 95 % interval (\S+) to (\S+)")
TIME = re.compile(r"time: about (.+?) on one core")


def run(build, args):
    return subprocess.run([os.path.join(build, "board_estimate")] + args, capture_output=True,
                          text=True, check=True).stdout


def truth(build, board):
    """The exact count, steps and seconds of the search (run to its end)."""
    out = run(build, ["--seconds", "1000000", board])
    m = EXACT.search(out)
    if not m:
        sys.exit(f"{board}: no exact count:\n{out}")
    return int(m.group(1)), int(m.group(2)), float(m.group(3))


def estimated(build, board, seconds, finish_at, seed):
    """One estimate with `seconds` of probes (the exact attempt takes as long
    again first): (count or None, its interval), (steps, interval), the
    probes, the time said."""
    out = run(build, ["--seconds", str(2 * seconds), "--seed", str(seed),
                      "--finish-at", str(finish_at), board])
    if EXACT.search(out):
        return None
    count = COUNT.search(out)
    steps = STEPS.search(out)
    return ((tuple(map(float, count.groups())) if count else None),
            tuple(map(float, steps.groups())), int(PROBES.search(out).group(1)),
            TIME.search(out).group(1))


def holds(interval, true):
    return interval is not None and interval[1] <= true <= interval[2]


def width(interval, true):
    return "-" if interval is None else f"{(interval[2] - interval[1]) / 2 / true:.3f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--times", default="0.1,1,10")
    parser.add_argument("boards", nargs="*")
    args = parser.parse_args()
    boards = [os.path.join(ROOT, b) for b in (args.boards or DEFAULT_BOARDS)]
    times = [float(t) for t in args.times.split(",")]
    print("\n".join(header.header_lines(args.build)))
    print("\nper board and probe time: the count's estimate (none: no completion reached),")
    print("the half-width of its 95 % interval over the true count (* the interval holds it),")
    print("the same for the steps, the probes, and the time said against the true time")
    truths = {}
    for board in boards:
        name = os.path.splitext(os.path.basename(board))[0]
        count, steps, seconds = truth(args.build, board)
        truths[board] = (count, steps)
        print(f"\n{name}: {count} completions, {steps} steps, {seconds:.2f} s of search")
        for finish_at, label in ((24, "exact finish"), (0, "plain probes")):
            for t in times:
                e = estimated(args.build, board, t, finish_at, 1)
                if e is None:
                    print(f"  {label:<13} {t:>5} s: counted exactly within the time")
                    continue
                c, s, n, said = e
                cs = "none" if c is None else f"{c[0]:.3g} ±{width(c, count)}{'*' if holds(c, count) else ' '}"
                print(f"  {label:<13} {t:>5} s: count {cs:<18} steps {s[0]:.3g} "
                      f"±{width(s, steps)}{'*' if holds(s, steps) else ' '} "
                      f"{n:>8} probes, time said {said}", flush=True)
    print(f"\ncoverage over {args.seeds} seeds of 1 s of probes each: the share whose 95 % "
          "interval holds the true count, and the true steps")
    for board in boards:
        name = os.path.splitext(os.path.basename(board))[0]
        count, steps = truths[board]
        for finish_at, label in ((24, "exact finish"), (0, "plain probes")):
            held_count = held_steps = runs = 0
            for seed in range(1, args.seeds + 1):
                e = estimated(args.build, board, 1, finish_at, seed)
                if e is None:
                    continue
                runs += 1
                held_count += holds(e[0], count)
                held_steps += holds(e[1], steps)
            if runs:
                print(f"  {name:<15} {label:<13} count {held_count}/{runs}, steps "
                      f"{held_steps}/{runs}", flush=True)
            else:
                print(f"  {name:<15} {label:<13} counted exactly within the time")


if __name__ == "__main__":
    main()
