#!/usr/bin/env python3
"""board_estimate against the truth on the bench boards.

For each board: the true count and steps (the real search, run to its
end once), then the estimate after 0.1 s, 1 s and 10 s of probes, three
ways: with the hand-over to the exact search that the pilot chooses (the
default), with the hand-over fixed at 24 open cells, and with plain
probes (no exact finish). Each row gives the count's and the steps'
estimates, the half-width of their 95 % intervals relative to the truth
(* where the interval holds it), the probes, and the time said against the
search's true time. Then, over SEEDS seeds of 1 s of probes each, how
often the count's interval holds the true count (and how often no probe
reached a completion, when the estimate says so instead of giving one),
and how often the steps' interval holds the true steps.

The probes' time is set by their number (--probes, calibrated from a run
of 20000 probes on the same board), so that a row is the same again
from its seed: with --probes, the exact attempt before the probes is
bounded by 2^22 steps instead of half the time, and a board whose search
ends within them is counted exactly. The runs go side by
side, each pinned to a core of --cores.

With --coverage LIST (probe counts, such as 64,128,...,4096), only the
honesty of the interval instead: for each board and probe count, over
--seeds seeds, how often the count's 95 % interval holds the true count
among the runs where board_estimate tells one (the probes' effective
number at least its threshold), and how often it would have held at
other thresholds (from the interval kept in --record, which is always
there).

Usage: bench/estimate.py [--build DIR] [--seeds N] [--times LIST] [--cores LIST]
                         [--coverage LIST] [BOARD...]
"""
import tempfile

import argparse
import concurrent.futures
import os
import queue
import re
import subprocess
import sys

import header
from split_count import DEFAULT_BOARDS  # the bench boards, and the example

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUMBER = r"([0-9.e+]+(?: million| billion)?)"
EXACT = re.compile(r"completions: (\d+) \(exact.*\nsearch steps: (\d+) \(exact\)\ntime: (.+) on one core")
PROBES = re.compile(r"(\d+) probes? \(([0-9.]+) effective\) in (.+?), "
                    r"(?:exact below (\d+) open cells|no exact finish)")
COUNT = re.compile(r"completions: about " + NUMBER + r", 95 % interval " + NUMBER + " to " + NUMBER)
STEPS = re.compile(r"search steps: about " + NUMBER + r", 95 % interval " + NUMBER + " to " + NUMBER)
TIME = re.compile(r"time: about (.+?) on one core")
CALIBRATION_PROBES = 20000
WAYS = (("pilot", []), ("fixed 24", ["--finish-at", "24"]), ("plain probes", ["--finish-at", "0"]))


def number(text):
    """A count as board_estimate prints it: "946", "17.1 million", "6.64e+21"."""
    value, _, unit = text.partition(" ")
    return float(value) * {"": 1, "million": 1e6, "billion": 1e9}[unit]


def seconds(text):
    """A duration as board_estimate prints it, in seconds."""
    if text == "under 1 ms":
        return 0.0
    value, unit = text.split(" ")
    return float(value) * {"s": 1, "minutes": 60, "hours": 3600, "days": 86400,
                           "years": 31557600}[unit]


cores = queue.Queue()


def run(build, args):
    """board_estimate with ARGS, pinned to a free core of --cores."""
    core = cores.get()
    try:
        return subprocess.run(["taskset", "-c", str(core), os.path.join(build, "board_estimate")]
                              + args, capture_output=True, text=True, check=True).stdout
    finally:
        cores.put(core)


def truth(build, board):
    """The exact count, steps and seconds of the search (run to its end)."""
    out = run(build, ["--seconds", "1000000", board])
    m = EXACT.search(out)
    if not m:
        sys.exit(f"{board}: no exact count:\n{out}")
    return int(m.group(1)), int(m.group(2)), seconds(m.group(3))


def estimated(build, board, probe_seconds, way, seed):
    """One estimate with about `probe_seconds` of probes: None when counted
    exactly, else (count interval or None, steps interval, probes, the
    hand-over, the time said in seconds)."""
    base = ["--seed", str(seed)] + way
    calibration = run(build, ["--probes", str(CALIBRATION_PROBES)] + base + [board])
    m = PROBES.search(calibration)
    if not m:
        return None
    rate = int(m.group(1)) / max(seconds(m.group(3)), 1e-3)
    probes = max(1, int(rate * probe_seconds))
    out = run(build, ["--probes", str(probes)] + base + [board])
    if EXACT.search(out):
        return None
    count, steps, said = COUNT.search(out), STEPS.search(out), TIME.search(out)
    return ((tuple(map(number, count.groups())) if count else None),
            tuple(map(number, steps.groups())), probes, PROBES.search(out).group(4) or "-",
            seconds(said.group(1)))


def holds(interval, true):
    return interval is not None and interval[1] <= true <= interval[2]


def width(interval, true):
    return f"±{(interval[2] - interval[1]) / 2 / true:.3f}{'*' if holds(interval, true) else ' '}"


def row_text(label, t, e, count, steps, true_seconds):
    if e is None:
        return f"  {label:<13} {t:>5} s: counted exactly (the search ends within 2^22 steps)"
    c, s, n, finish_at, said = e
    cs = "none" if c is None else f"{c[0]:.3g} {width(c, count)}"
    return (f"  {label:<13} {t:>5} s: count {cs:<17} steps {s[0]:.3g} {width(s, steps)} "
            f"{n:>8} probes, k={finish_at:<2}, time said {said:.3g} s of {true_seconds:.3g} s")


def coverage_text(name, label, runs):
    given = [e for e in runs if e is not None]
    if not given:
        return f"  {name:<15} {label:<13} counted exactly (the search ends within 2^22 steps)"
    count, steps = TRUTHS[name]
    held = sum(holds(e[0], count) for e in given)
    none = sum(e[0] is None for e in given)
    held_steps = sum(holds(e[1], steps) for e in given)
    return (f"  {name:<15} {label:<13} count held {held}/{len(given)} (no completion reached "
            f"{none}), steps held {held_steps}/{len(given)}")


TRUTHS = {}
THRESHOLDS = (0, 10, 20, 30, 50, 100)


def covered(build, board, probes, seed):
    """One run of PROBES probes: None when counted exactly, else (the
    effective number, the record's count interval, whether one was told)."""
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "record")
        out = run(build, ["--probes", str(probes), "--seed", str(seed), "--record", record, board])
        if EXACT.search(out):
            return None
        with open(record) as f:
            fields = dict(line.split(" ", 1) for line in f.read().splitlines() if " " in line)
    mean, low, high = map(float, fields["completions"].split())
    return (float(PROBES.search(out).group(2)), (mean, low, high),
            "95 % interval" in out.split("\n")[1])


def coverage_table(build, pool, names, boards, probe_counts, seeds):
    runs = {(n, p): [pool.submit(covered, build, b, p, seed) for seed in range(1, seeds + 1)]
            for n, b in zip(names, boards) for p in probe_counts}
    print(f"\ncoverage of the count's 95 % interval over {seeds} seeds: held/told where "
          "board_estimate tells one,\nthen held/runs with an effective number of at least T, "
          "for T in " + ", ".join(map(str, THRESHOLDS)))
    for n in names:
        count, _ = TRUTHS[n]
        for p in probe_counts:
            given = [f.result() for f in runs[(n, p)]]
            given = [g for g in given if g is not None]
            if not given:
                print(f"  {n:<15} {p:>5} probes: counted exactly")
                continue
            told = [g for g in given if g[2]]
            held = sum(holds((0,) + g[1][1:], count) for g in told)
            cells = []
            for t in THRESHOLDS:
                over = [g for g in given if g[0] >= t and g[1][0] > 0]
                h = sum(holds((0,) + g[1][1:], count) for g in over)
                cells.append(f"T{t}: {h}/{len(over)}" + (f" {100 * h / len(over):.0f}%" if over else ""))
            share = f"{100 * held / len(told):.1f} %" if told else "-"
            print(f"  {n:<15} {p:>5} probes: told {len(told):>3}/{len(given)}, held {held:>3} ({share});  "
                  + ", ".join(cells), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--times", default="0.1,1,10")
    parser.add_argument("--cores", default="0", help="comma-separated cores to pin the runs to")
    parser.add_argument("--coverage", default="")
    parser.add_argument("boards", nargs="*")
    args = parser.parse_args()
    for core in args.cores.split(","):
        cores.put(int(core))
    slots = cores.qsize()
    boards = [os.path.join(ROOT, b) for b in (args.boards or DEFAULT_BOARDS)]
    names = [os.path.splitext(os.path.basename(b))[0] for b in boards]
    times = [float(t) for t in args.times.split(",")]
    with concurrent.futures.ThreadPoolExecutor(slots) as pool:
        truths = {n: pool.submit(truth, args.build, b) for n, b in zip(names, boards)}
        if args.coverage:
            print("\n".join(header.header_lines(args.build)))
            for n in names:
                TRUTHS[n] = truths[n].result()[:2]
                print(f"{n}: {TRUTHS[n][0]} completions")
            coverage_table(args.build, pool, names, boards,
                           [int(p) for p in args.coverage.split(",")], args.seeds)
            print(f"\n(bench/estimate.py --coverage, the runs side by side, each pinned to one of "
                  f"{slots} cores)")
            return
        rows = {(n, label, t): pool.submit(estimated, args.build, b, t, way, 1)
                for n, b in zip(names, boards) for label, way in WAYS for t in times}
        seeded = {(n, label): [pool.submit(estimated, args.build, b, 1, way, seed)
                               for seed in range(1, args.seeds + 1)]
                  for n, b in zip(names, boards) for label, way in WAYS}
        print("\n".join(header.header_lines(args.build)))
        print("\nper board and probe time: the count's estimate (none: no completion reached),")
        print("the half-width of its 95 % interval over the true count (* the interval holds it),")
        print("the same for the steps, the probes, the hand-over (k: open cells), and the")
        print("time said against the true time")
        for n in names:
            count, steps, true_seconds = truths[n].result()
            TRUTHS[n] = (count, steps)
            print(f"\n{n}: {count} completions, {steps} steps, {true_seconds:.3g} s of search")
            for label, _ in WAYS:
                for t in times:
                    print(row_text(label, t, rows[(n, label, t)].result(), count, steps,
                                   true_seconds), flush=True)
        print(f"\ncoverage over {args.seeds} seeds of 1 s of probes each: how often the count's "
              "95 % interval holds\nthe true count, and the steps' the true steps")
        for n in names:
            for label, _ in WAYS:
                print(coverage_text(n, label, [f.result() for f in seeded[(n, label)]]),
                      flush=True)
    print(f"\n(bench/estimate.py, the runs side by side, each pinned to one of {slots} cores)")


if __name__ == "__main__":
    main()
