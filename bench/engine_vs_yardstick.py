#!/usr/bin/env python3
"""The band engine against its yardstick, before and after, board by board.

For each board, one after the other on the same machine and in one run:
the yardstick (band_table_counter, a plain band-table counter), the engine
before (--before's batch_solver), the engine after (--build's batch_solver,
on one thread, then on --threads), and the plain search (batch_solver
--engine plain) where its time by a rate a completion fits the cap. Each
run is a child of its own, stopped by its pid at --cap seconds ("more than
S"). Per board: the completions, each program's seconds and peak memory
(the child's ru_maxrss, by GNU time), the yardstick's time over the engine's on one
thread, and what board_estimate --brief says of the engine's time against
the time measured (its ratio).

Every count that a program gave must be the same, and the same as
bench/boards/COUNTS.tsv's where that holds an exact count: a board where
one differs is marked DISAGREE, said again at the end, and the status is 1.

The boards of a long list may be run in several invocations at once, each
over its own boards, and the runs on --threads in a pass of their own
(--only threads), so that they do not fight: --record FILE appends each
board's runs to FILE, a JSON object a line, and --from FILE... makes the
table of such records without running anything, the later records of a
board filling in the programs that the earlier left out. The table ends
with what the figures say: the yardstick over the engine on one thread over
the bands boards (median, least), the few-clue boards against the empty
board, the wide boards on --threads, and each estimate off by more than 2x.

Usage: bench/engine_vs_yardstick.py [--build DIR] [--before DIR] [--cap S]
           [--threads N] [--only yardstick,before,after,threads,plain]
           [--out FILE] [--note TEXT] [--record FILE] [--boards GLOB...]
       bench/engine_vs_yardstick.py --from FILE... [--build DIR] [--before DIR]
           [--cap S] [--threads N] [--out FILE] [--note TEXT]
"""

import argparse
import collections
import glob
import json
import statistics
import os
import re
import subprocess
import sys
import tempfile
import time

import header

PROGRAM = "engine_vs_yardstick.py"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BOARDS = os.path.join(ROOT, "bench", "boards")
DEFAULT_BOARDS = ["bench/boards/*.txt", "bench/boards/heavy/*.txt", "bench/boards/bands/*.txt",
                  "bench/boards/few/*.txt", "bench/boards/wide/*.txt", "empty"]
PROGRAMS = ("yardstick", "before", "after", "threads", "plain")
# The plain search's time a completion before it has been measured in this
# run (README: 3.5 us on minute_long); the later boards use the rate of the
# plain run of the most completions so far, of a million at least (on fewer
# the time goes to dead ends, not to completions).
PLAIN_RATE = 3.5e-6
RATE_COUNT = 10**6
TIMED_OUT, TIMED_OUT_KILLED = 124, 137  # timeout's statuses: by its signal, then by KILL
# Whose count the table shows where they differ, the most trusted first.
TRUSTED = ("COUNTS.tsv", "after", "threads", "before", "plain", "yardstick")
UNITS = {"s": 1, "minutes": 60, "hours": 3600, "days": 86400, "years": 365.25 * 86400}
EXACT = re.compile(r"\(exact: counted here in (.+)\)$")
MORE_THAN = re.compile(r"more than ([0-9.e+]+ [a-z]+) by the band engine")
ABOUT = re.compile(r"about ([0-9.e+]+ [a-z]+) by the band engine")


# One program's run: its status (None where the cap stopped it), wall
# seconds, standard output and error, and peak memory in MiB.
Run = collections.namedtuple("Run", "status wall out err mib")


def fail(message):
    """Says MESSAGE on standard error and ends with status 2."""
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    sys.exit(2)


def measured(argv, cap):
    """Runs a command in a child of its own, stopped by its pid at CAP seconds
    (timeout --foreground signals the child alone; KILL 5 s later): its Run.
    The peak is GNU time's: a Python parent's ru_maxrss would hold the size
    of the interpreter forked before the program's exec (some 14 MiB)."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-o", peak.name, "-f", "%M", "timeout",
                               "--foreground", "-k", "5", f"{cap:g}"] + argv,
                              capture_output=True, text=True)
        wall = time.perf_counter() - start
        kib = peak.read().split()[-1]
    capped = done.returncode in (TIMED_OUT, TIMED_OUT_KILLED) and wall >= cap
    status = None if capped else done.returncode
    return Run(status, wall, done.stdout, done.stderr, int(kib) / 1024)


def count_in(out):
    """The count of a yardstick's or a batch_solver's output, or None."""
    last = out.strip().split("\t")[-1] if out.strip() else ""
    return int(last) if last.isdigit() else None


def seconds_of(text):
    """Seconds of board_estimate's duration ("0.52 s", "3 minutes")."""
    number, _, unit = text.partition(" ")
    return float(number) * UNITS[unit]


def estimate_of(line):
    """The engine's time in board_estimate --brief's line: (seconds, "=",
    "<" or ">"), or None where the line says none."""
    exact = EXACT.search(line)
    if exact and exact.group(1) == "under 1 ms":
        return 0.001, "<"
    if exact:
        return seconds_of(exact.group(1)), "="
    more = MORE_THAN.search(line)
    if more:
        return seconds_of(more.group(1)), ">"
    about = ABOUT.search(line)
    if about:
        return seconds_of(about.group(1)), "~"
    return None


def known_counts():
    """The exact counts of bench/boards/COUNTS.tsv by board name (estimates left out)."""
    counts = {}
    with open(os.path.join(BOARDS, "COUNTS.tsv")) as f:
        for line in f.read().splitlines()[1:]:
            name, count, _ = line.split("\t")
            if count.isdigit():
                counts[name] = int(count)
    return counts


def board_name(path, empty):
    """A board's name as COUNTS.tsv gives it: its path under bench/boards (or
    the tree) without .txt; "empty" for the board with no clue."""
    if path == empty:
        return "empty"
    relative = os.path.relpath(path, BOARDS)
    if relative.startswith(".."):
        relative = os.path.relpath(path, ROOT)
    return os.path.splitext(relative)[0]


def boards_of(patterns, empty):
    """The board files of PATTERNS (globs from the tree's top, or from here),
    in their order, each once; "empty" is the board with no clue."""
    boards = []
    for pattern in patterns:
        if pattern == "empty":
            found = [empty]
        else:
            found = sorted(glob.glob(os.path.join(ROOT, pattern))) or sorted(glob.glob(pattern))
        if not found:
            fail(f"{pattern}: no board there")
        boards += [os.path.abspath(b) for b in found if os.path.abspath(b) not in boards]
    return boards


def done(run):
    """Whether RUN ran to its end and printed its status 0."""
    return run is not None and run.status == 0


def time_cell(run, cap):
    if run is None:
        return "-"
    if run.status is None:
        return f"more than {cap:g}"
    return f"{run.wall:.3g}" if run.status == 0 else f"failed {run.status}"


def memory_cell(run):
    return "-" if run is None else f"{run.mib:.0f}"


def ratio_cell(slow, fast):
    """SLOW's time over FAST's, "more than" or "less than" where one was
    capped, "-" where both were or where either failed or did not run."""
    if slow is None or fast is None or slow.status not in (0, None) or \
            fast.status not in (0, None) or slow.status is fast.status is None:
        return "-"
    ratio = f"{slow.wall / fast.wall:.3g}"
    if slow.status is None:
        return "more than " + ratio
    if fast.status is None:
        return "less than " + ratio
    return ratio


def estimate_cells(estimate, after):
    """The estimate's time of the engine and its ratio to the time measured."""
    if estimate is None:
        return "-", "-"
    seconds, relation = estimate
    words = {"=": "", "<": "less than ", ">": "more than ", "~": "about "}[relation]
    said = f"{words}{seconds:.3g}"
    if after is None or after.status != 0:
        return said, "-"
    return said, f"{words}{seconds / after.wall:.3g}"


class Bench:
    """One run over the boards: the programs, the cap, the table's lines."""

    def __init__(self, args, out, empty):
        self.args = args
        self.empty = empty
        self.out = out
        self.only = [] if args.records else args.only.split(",")
        self.known = known_counts()
        self.plain_rate = PLAIN_RATE
        self.plain_rate_count = RATE_COUNT - 1  # the completions of the plain run that gave the rate
        self.disagreements = []
        self.shown = {}  # board name: (its runs, its estimate), for the summary
        self.record = None  # where --record appends each board's runs
        after = os.path.abspath(args.build)
        self.yardstick = os.path.join(after, "band_table_counter")
        self.after = os.path.join(after, "batch_solver")
        self.estimate = os.path.join(after, "board_estimate")
        self.before = os.path.join(os.path.abspath(args.before), "batch_solver")
        for name, path in (("yardstick", self.yardstick), ("after", self.after),
                           ("threads", self.after), ("plain", self.after),
                           ("before", self.before)):
            if name in self.only and not os.access(path, os.X_OK):
                fail(f"{path}: no such program (the engine before: build commit ce8b6b8 "
                     "in Release and give its folder as --before)")

    def say(self, line):
        print(line, flush=True)
        if self.out:
            self.out.write(line + "\n")
            self.out.flush()

    def head(self):
        threads = self.args.threads
        self.say(f"{'board':<26} {'completions':>24} {'yard s':>14} {'MiB':>5} "
                 f"{'before s':>14} {'MiB':>5} {'after s':>14} {'MiB':>5} "
                 f"{f'on {threads} s':>14} {'MiB':>5} {'plain s':>14} {'MiB':>5} "
                 f"{'yard/after':>16} {'estimate s':>14} {'est/threads':>16}  check")

    def run(self, name, argv):
        if name not in self.only:
            return None
        return measured(argv, self.args.cap)

    def board(self, path):
        """Runs each program on the board, one after the other; its line of
        the table, and its record where --record asks for one."""
        name = board_name(path, self.empty)
        runs = self.engines(path)
        counts = [count_in(run.out) for run in runs.values() if run and run.status == 0]
        guess = next(iter(counts), self.known.get(name))
        runs["plain"] = self.plain(path, guess)
        estimate = self.estimated(path)
        plain_guess = None
        if runs["plain"] is None and "plain" in self.only and guess is not None:
            plain_guess = guess * self.plain_rate
        if self.record:
            self.record.write(json.dumps(record_of(name, runs, estimate, plain_guess)) + "\n")
            self.record.flush()
        self.show(name, runs, estimate, plain_guess)

    def show(self, name, runs, estimate, plain_guess):
        """The board's line of the table, kept for the end's summary."""
        counts = {key: count_in(run.out) for key, run in runs.items() if run and run.status == 0}
        if name in self.known:
            counts["COUNTS.tsv"] = self.known[name]
        check = self.check(name, runs, counts)
        count = next((counts[key] for key in TRUSTED if counts.get(key) is not None), "?")
        said, said_ratio = estimate_cells(estimate, runs.get("threads"))
        cap = self.args.cap
        plain_time = time_cell(runs["plain"], cap)
        if plain_guess is not None:
            plain_time = f"~{plain_guess:.3g}"
        cells = [f"{time_cell(runs[key], cap):>14} {memory_cell(runs[key]):>5}"
                 for key in ("yardstick", "before", "after", "threads")]
        self.say(f"{name:<26} {count:>24} {' '.join(cells)} "
                 f"{plain_time:>14} {memory_cell(runs['plain']):>5} "
                 f"{ratio_cell(runs['yardstick'], runs['after']):>16} {said:>14} "
                 f"{said_ratio:>16}  {check}")
        self.shown[name] = (runs, estimate)

    def engines(self, path):
        """The yardstick's run, the engine's before, the engine's after on one
        thread and on --threads (None for each left out by --only)."""
        return {
            "yardstick": self.run("yardstick", [self.yardstick, path]),
            "before": self.run("before", [self.before, path]),
            "after": self.run("after", [self.after, "--threads", "1", path]),
            "threads": self.run("threads", [self.after, "--threads", str(self.args.threads),
                                            path]),
        }

    def plain(self, path, guess):
        """The plain search's run where its rate says that GUESS completions
        take at most the cap (None otherwise); its rate kept where this
        board has the most completions yet."""
        if guess is not None and guess * self.plain_rate > self.args.cap:
            return None
        run = self.run("plain", [self.after, "--engine", "plain", path])
        count = count_in(run.out) if run and run.status == 0 else None
        if count is not None and count > self.plain_rate_count:
            self.plain_rate, self.plain_rate_count = run.wall / count, count
        return run

    def estimated(self, path):
        """board_estimate --brief's time of the engine, as estimate_of gives it."""
        # (Held against the run on --threads, made with either.)
        if "after" not in self.only and "threads" not in self.only:
            return None
        run = measured([self.estimate, "--brief", path], self.args.cap)
        return estimate_of(run.out.strip()) if run.status == 0 else None

    def check(self, name, runs, counts):
        """"same" where every count agrees; DISAGREE (kept for the end) where
        not, or where a program failed or printed no count."""
        wrong = [f"{key} failed {run.status}: {run.err.strip()[-300:]}"
                 for key, run in runs.items() if run and run.status not in (0, None)]
        wrong += [f"{key} printed no count" for key, c in counts.items() if c is None]
        if len({c for c in counts.values() if c is not None}) > 1:
            wrong.append(", ".join(f"{key} {c}" for key, c in counts.items()))
        if not wrong:
            return "same" if len(counts) > 1 else "-"
        self.disagreements.append(f"{name}: " + "; ".join(wrong))
        return "!!! DISAGREE !!!"

    def summary(self):
        """What the figures say: the yardstick over the engine on one thread
        over the bands boards, the few-clue boards against the empty board,
        the wide boards on --threads, and the estimates off by more than 2x."""
        cap, threads = self.args.cap, self.args.threads
        bands = [(name, runs) for name, (runs, _) in self.shown.items()
                 if name.startswith("bands/") and done(runs["after"]) and runs["yardstick"]]
        if bands:
            ratios = sorted((runs["yardstick"].wall / runs["after"].wall,
                             runs["yardstick"].status is None, name) for name, runs in bands)
            median = statistics.median(r for r, _, _ in ratios)
            least, capped, least_name = ratios[0]
            some_capped = any(c for _, c, _ in ratios)
            at_least = "at least " if some_capped else ""
            self.say(f"\nthe yardstick over the engine on one thread, {len(ratios)} bands boards "
                     f"({sum(c for _, c, _ in ratios)} with the yardstick stopped at {cap:g} s, "
                     "their ratio a floor):")
            self.say(f"  median {at_least}{median:.3g}x (goal: 5x or more); least "
                     f"{'at least ' if capped else ''}{least:.3g}x, {least_name} "
                     "(goal: 3x or more on every board)")
            under = [f"{name} {r:.3g}x" for r, c, name in ratios if r < 3 and not c]
            self.say(f"  under 3x: {', '.join(under) if under else 'none'}")
        empty = self.shown.get("empty", (None, None))[0]
        few = [(name, runs) for name, (runs, _) in self.shown.items() if name.startswith("few/")]
        if few and empty:
            self.say(f"\nthe few-clue boards against the empty board, the engine after "
                     f"(s, and over the empty board's):")
            for key, label in (("after", "1 thread"), ("threads", f"{threads} threads")):
                self.say(f"  {label}: empty {time_cell(empty[key], cap)}")
                for name, runs in few:
                    over = ratio_cell(runs[key], empty[key])
                    self.say(f"    {name:<24} {time_cell(runs[key], cap):>14} {over:>16}")
        wide = [(name, runs) for name, (runs, _) in self.shown.items() if name.startswith("wide/")]
        if wide:
            self.say(f"\nthe wide boards on {threads} threads (goal: within 600 s each):")
            for name, runs in wide:
                run = runs["threads"]
                within = "-" if run is None else "yes" if done(run) and run.wall <= 600 else "no"
                self.say(f"  {name:<24} {time_cell(run, cap):>14} s  within: {within}")
        off = []
        for name, (runs, estimate) in self.shown.items():
            if estimate is None or not done(runs["threads"]):
                continue
            seconds, relation = estimate
            measured = runs["threads"].wall
            ratio = seconds / measured
            if (relation in "=~" and not 0.5 <= ratio <= 2) or (relation == ">" and ratio > 2):
                words = {"=": "", "~": "about ", ">": "more than ", "<": "less than "}[relation]
                off.append(f"{name} {ratio:.3g}x ({words}{seconds:.3g} s said, "
                           f"{measured:.3g} s measured)")
        if any(estimate for _, estimate in self.shown.values()):
            self.say("\nestimates off by more than 2x (board_estimate's time of the engine over "
                     f"the time measured on {self.args.threads} threads):")
            self.say("".join(f"  {line}\n" for line in off).rstrip("\n") if off else "  none")

    def end(self):
        self.summary()
        self.say(f"\n(seconds: wall time, the programs one after the other, stopped at "
                 f"{self.args.cap:g} s; "
                 f"MiB: its peak memory; plain ~: not run, its time by its rate, "
                 f"{self.plain_rate * 1e6:.2g} us a completion; estimate: board_estimate "
                 "--brief's time of the engine on this machine's CPUs, est/threads: that over the "
                 "engine's on --threads, the CPUs it may use)")
        for line in self.disagreements:
            self.say(f"DISAGREE: {line}")
            print(f"{PROGRAM}: DISAGREE: {line}", file=sys.stderr)
        return 1 if self.disagreements else 0


def record_of(name, runs, estimate, plain_guess):
    """A board's runs as --record writes them: a run is [status (null where
    capped), wall s, peak MiB, count or null, the end of its standard
    error], or null where it did not run."""
    return {"board": name, "estimate": estimate, "plain_guess": plain_guess,
            "runs": {key: None if run is None else
                     [run.status, run.wall, run.mib, count_in(run.out), run.err[-300:]]
                     for key, run in runs.items()}}


def records_in(paths):
    """The boards of --record files, in the order they first appear: (name,
    runs, estimate, plain guess) each, a later record's programs filling in
    or replacing the earlier's."""
    boards = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                record = json.loads(line)
                runs, estimate, guess = boards.setdefault(
                    record["board"], [dict.fromkeys(PROGRAMS), None, None])
                for key, run in record["runs"].items():
                    if run is not None:
                        status, wall, mib, count, err = run
                        out = "" if count is None else f"{record['board']}\t{count}\n"
                        runs[key] = Run(status, wall, out, err, mib)
                boards[record["board"]][1] = record["estimate"] or estimate
                boards[record["board"]][2] = record["plain_guess"] or guess
    return [(name, runs, estimate, guess) for name, (runs, estimate, guess) in boards.items()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="the build of the engine after, and of the yardstick")
    parser.add_argument("--before", default=os.path.join(ROOT, "build-before"),
                        help="a Release build of the engine before (commit ce8b6b8)")
    parser.add_argument("--cap", type=float, default=600, help="seconds a run may take")
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--only", default=",".join(PROGRAMS))
    parser.add_argument("--out", help="the table, headed by the build and the machine, here too")
    parser.add_argument("--boards", nargs="+", default=DEFAULT_BOARDS, metavar="GLOB")
    parser.add_argument("--note", action="append", default=[],
                        help="a line for the header (how the machine was loaded)")
    parser.add_argument("--record", help="append each board's runs here, a JSON line each")
    parser.add_argument("--from", dest="records", nargs="+", metavar="FILE",
                        help="make the table of these --record files; run nothing")
    args = parser.parse_args()
    if not set(args.only.split(",")) <= set(PROGRAMS) or args.cap <= 0 or args.threads < 1:
        fail(f"--only takes {','.join(PROGRAMS)}; --cap and --threads more than 0")
    if not args.records and not os.access("/usr/bin/time", os.X_OK):
        fail("/usr/bin/time: missing (Debian's package time)")
    with tempfile.TemporaryDirectory() as folder:
        empty = os.path.join(folder, "empty.txt")
        with open(empty, "w") as f:
            f.write(" ".join(["0"] * 81) + "\n")
        boards = [] if args.records else boards_of(args.boards, empty)
        out = open(args.out + ".tmp", "w") if args.out else None
        bench = Bench(args, out, empty)
        if out:
            out.write("\n".join(header.header_lines(args.build)) + "\n")
            out.write(f"engine before: {os.path.abspath(args.before)}\n")
            out.write("".join(f"{line}\n" for line in args.note) + "\n")
        bench.head()
        if args.records:
            for name, runs, estimate, guess in records_in(args.records):
                bench.show(name, runs, estimate, guess)
        else:
            bench.record = open(args.record, "a") if args.record else None
            for board in boards:
                bench.board(board)
        status = bench.end()
        if out:
            out.close()
            os.replace(args.out + ".tmp", args.out)
    return status


if __name__ == "__main__":
    sys.exit(main())
