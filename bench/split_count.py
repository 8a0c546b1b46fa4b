#!/usr/bin/env python3
"""The split count (counting/scripts/count-with-parallel.sh) against the
most that S job slots can give on this machine.

The ceiling: S copies of serial_solver started together on the board; tS is
the time until all have ended. Each copy does the whole board's work, so a
split count over S slots can at best take tS / S; its share of the ceiling
is tS / (S * t_split) and its overhead t_split - tS / S. Ceiling runs and
split runs are interleaved, and each figure is the median of the pairs,
with the spread (lowest to highest) beside it.

Sections (each prints its own table):
  ceiling   per board: t_split (default options, splitting and start-up
            included, the total checked), its speedup over serial_solver,
            its share of the ceiling and its overhead, beside parallel_solver
  scaling   on one board: share of the ceiling and overhead by --parts,
            up to 100000, with the overhead in microseconds a part; and the
            long board at --parts 100000
  slot      one job slot against serial_solver alone
  costs     what a part and a job cost: batch_solver over 100000 complete
            boards, and over as many groups of a queue, the splitter over
            100000 parts, and the script's cost a
            part and a job, measured on the board with nearly no search;
            with --before SCRIPT also an older script on the same machine
  slurm     with SLURM_CONF set, count-with-slurm --wait on that cluster

Usage: bench/split_count.py [--build DIR] [--repeat N] [--slots S]
                            [--sections LIST] [--before SCRIPT] [BOARD...]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import header

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPTS = os.path.join(ROOT, "counting", "scripts")
PARALLEL_SCRIPT = os.path.join(SCRIPTS, "count-with-parallel.sh")
SLURM_SCRIPT = os.path.join(SCRIPTS, "count-with-slurm.sh")
DEFAULT_BOARDS = [
    "examples/example.txt",
    "bench/boards/seven_values.txt",
    "bench/boards/nine_values.txt",
    "bench/boards/hard_unique.txt",
    "bench/boards/one_value_long.txt",
    "bench/boards/minute_long.txt",
]
TOTAL = re.compile(r"(\d+) solutions found\.\n$")


def wall_of(argv, env=None, stdin=None):
    """Runs a command; its wall time and standard output (it must succeed)."""
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, stdin=stdin, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: status {done.returncode}: {done.stderr.strip()}")
    return wall, done.stdout


def serial_total(build, board):
    wall, out = wall_of([os.path.join(build, "serial_solver"), board])
    return wall, int(TOTAL.search(out).group(1))


def ceiling_once(build, board, slots):
    """tS: S copies of serial_solver at once, until the last has ended."""
    serial = os.path.join(build, "serial_solver")
    start = time.perf_counter()
    children = [subprocess.Popen([serial, board], stdout=subprocess.DEVNULL)
                for _ in range(slots)]
    for child in children:
        if child.wait() != 0:
            raise RuntimeError(f"serial_solver {board}: status {child.returncode}")
    return time.perf_counter() - start


def split_once(build, board, slots, extra=(), script=PARALLEL_SCRIPT, want=None):
    """Wall time of one count-with-parallel run in a fresh folder."""
    env = dict(os.environ, SUDOKU_BIN_DIR=build)
    with tempfile.TemporaryDirectory() as work:
        argv = ["bash", script, board, "--jobs", str(slots),
                "--dir", os.path.join(work, "count"), *extra]
        wall, out = wall_of(argv, env=env)
    count = int(TOTAL.fullmatch(out).group(1)) if TOTAL.fullmatch(out) else None
    if want is not None and count != want:
        sys.exit(f"{board}: serial_solver counts {want}, the split count {count}")
    return wall


def parts_for(build, board, asked):
    """The number of parts that --parts ASKED gives for the board."""
    with tempfile.TemporaryDirectory() as work:
        _, out = wall_of([os.path.join(build, "board_splitter"), "--stream", "--parts",
                          str(asked), board, os.path.join(work, "parts")])
    return int(out.split()[0])


def spread(values):
    return f"{min(values):.2f}-{max(values):.2f}"


def name_of(board):
    return os.path.splitext(os.path.basename(board))[0]


def ceiling_table(build, boards, slots, repeat):
    print(f"\nsplit count at the ceiling: {slots} job slots, default options, "
          f"median of {repeat} interleaved pairs (spread in brackets)")
    columns = ("board", "serial s", "parallel s", "tS s", "tS/S s", "split s", "speedup",
               "share", "overhead s", "overhead/(tS/S)")
    print("  ".join(f"{c:>15}" if i else f"{c:<16}" for i, c in enumerate(columns)))
    figures = {}
    for board in boards:
        serial_wall, count = serial_total(build, board)
        parallel_wall, _ = wall_of([os.path.join(build, "parallel_solver"), board])
        ceilings, splits = [], []
        for _ in range(repeat):
            ceilings.append(ceiling_once(build, board, slots))
            splits.append(split_once(build, board, slots, want=count))
        t_s = statistics.median(ceilings)
        t_split = statistics.median(splits)
        ideal = t_s / slots
        fields = (name_of(board), f"{serial_wall:.3f}", f"{parallel_wall:.3f}",
                  f"{t_s:.2f} ({spread(ceilings)})", f"{ideal:.3f}",
                  f"{t_split:.3f} ({spread(splits)})", f"{serial_wall / t_split:.2f}x",
                  f"{ideal / t_split:.3f}", f"{t_split - ideal:.3f}",
                  f"{(t_split - ideal) / ideal * 100:.1f}%")
        print("  ".join(f"{v:>15}" if i else f"{v:<16}" for i, v in enumerate(fields)),
              flush=True)
        figures[name_of(board)] = (t_split, ideal)
    print("tS: S copies of serial_solver started together, until all have ended; share: "
          "(tS/S) / split s; overhead: split s - tS/S.")
    return figures


def scaling_table(build, board, slots, repeat, parts_list=(100, 1000, 10000, 100000)):
    serial_wall, count = serial_total(build, board)
    print(f"\nsplit count of {name_of(board)} by parts asked for, {slots} job slots "
          f"(serial_solver {serial_wall:.2f} s), median of {repeat} interleaved pairs")
    columns = ("parts asked", "tS/S s", "split s", "share", "overhead s", "us a part / S")
    print("  ".join(f"{c:>14}" for c in columns))
    for parts in parts_list:
        ceilings, splits = [], []
        for _ in range(repeat):
            ceilings.append(ceiling_once(build, board, slots))
            splits.append(split_once(build, board, slots, ("--parts", str(parts)), want=count))
        ideal = statistics.median(ceilings) / slots
        t_split = statistics.median(splits)
        overhead = t_split - ideal
        fields = (parts, f"{ideal:.3f}", f"{t_split:.3f} ({spread(splits)})",
                  f"{ideal / t_split:.3f}", f"{overhead:.3f}",
                  f"{overhead / parts * 1e6 * slots:.1f}")
        print("  ".join(f"{str(v):>14}" for v in fields), flush=True)
    print("us a part / S: the overhead spread over the parts, times the slots (the "
          "budget is 20 us a part / S).")


def slot_table(build, boards, repeat):
    print(f"\none job slot against serial_solver alone, median of {repeat} interleaved pairs")
    print(f"{'board':<16}{'serial s':>12}{'split s':>12}{'ratio':>10}")
    for board in boards:
        serials, splits = [], []
        count = None
        for _ in range(repeat):
            wall, count = serial_total(build, board)
            serials.append(wall)
            splits.append(split_once(build, board, 1, want=count))
        s, t = statistics.median(serials), statistics.median(splits)
        print(f"{name_of(board):<16}{s:>12.3f}{t:>12.3f}{t / s:>10.3f}", flush=True)


def costs(build, slots, repeat, before):
    print("\ncosts of the counting path (median of", repeat, "runs)")
    complete = os.path.join(ROOT, "tests", "data", "complete.txt")
    with open(complete) as f:
        line = " ".join(f.read().split()) + "\n"
    with tempfile.TemporaryDirectory() as work:
        lines = os.path.join(work, "lines")
        with open(lines, "w") as f:
            f.write(line * 100000)
        walls = []
        for _ in range(repeat):
            with open(lines) as stdin:
                walls.append(wall_of([os.path.join(build, "batch_solver")], stdin=stdin)[0])
        w = statistics.median(walls)
        print(f"  batch_solver, 100000 complete boards on standard input: {w:.3f} s, "
              f"{w / 100000 * 1e6:.2f} us a board")
        # Boards from a queue, a group each: each taken under the lock, as
        # the jobs of one machine take their groups. count_results plan
        # writes the queue (for J slots, the other half of the lines, in
        # groups of a 2J-th of what is left: one line each for J = 50000) of
        # a split of hard_unique.txt into 100000 parts, most of them a dead
        # end at once.
        run = os.path.join(work, "run")
        board = os.path.join(ROOT, "bench", "boards", "hard_unique.txt")
        subprocess.run([os.path.join(build, "board_splitter"), "--stream", "--parts", "100000",
                        board, os.path.join(run, "parts")],
                       check=True, stdout=subprocess.DEVNULL)
        queue = os.path.join(work, "queue")
        walls = []
        for _ in range(repeat):
            subprocess.run([os.path.join(build, "count_results"), "plan", run, "--board", board,
                            "--slots", "50000", "--queue", queue,
                            "--out", os.path.join(work, "first-groups")],
                           stdout=subprocess.DEVNULL, check=True)
            walls.append(wall_of([os.path.join(build, "batch_solver"), "--queue", queue],
                                 stdin=subprocess.DEVNULL)[0])
        q = statistics.median(walls)
        print(f"  batch_solver --queue, 50000 groups of one part of hard_unique.txt: {q:.3f} s, "
              f"{q / 50000 * 1e6:.2f} us a group (the part's count and its taking)")
        for board in ("bench/boards/hard_unique.txt", "bench/boards/one_value_long.txt"):
            walls = []
            parts = 0
            for i in range(repeat):
                out = os.path.join(work, f"split{i}")
                wall, text = wall_of([os.path.join(build, "board_splitter"), "--stream",
                                      "--parts", "100000", os.path.join(ROOT, board), out])
                walls.append(wall)
                parts = int(text.split()[0])
                shutil.rmtree(out)
            w = statistics.median(walls)
            print(f"  board_splitter --stream --parts 100000 {name_of(board)}: {parts} parts "
                  f"in {w:.3f} s, {w / parts * 1e6:.2f} us a part")
    # The script on a board whose parts hold almost no search: the extra
    # wall time of more parts, and of more jobs, on one slot.
    board = os.path.join(ROOT, "examples", "example.txt")
    scripts = [("now", PARALLEL_SCRIPT)] + ([("before", before)] if before else [])
    for label, script in scripts:
        def timed(extra):
            return statistics.median(split_once(build, board, 1, extra, script, 946)
                                     for _ in range(repeat))
        # Enough parts that their cost stands out of the noise: 100000 now,
        # 3000 for a script that starts a process a part.
        asked = "100000" if label == "now" else "3000"
        few, many = parts_for(build, board, 100), parts_for(build, board, int(asked))
        t_few = timed(("--parts", "100"))
        t_many = timed(("--parts", asked))
        print(f"  {label}: a part costs {(t_many - t_few) / (many - few) * 1e6:.1f} us "
              f"({few} -> {many} parts, one slot: {t_few:.2f} s -> {t_many:.2f} s)")
        jobs = parts_for(build, board, 1000)
        one_job = timed(("--parts", "1000", "--per-job", "100000"))
        job_a_part = timed(("--parts", "1000", "--per-job", "1"))
        print(f"  {label}: a job costs {(job_a_part - one_job) / (jobs - 1) * 1e3:.2f} ms "
              f"({jobs} parts in 1 job: {one_job:.2f} s, in {jobs} jobs: {job_a_part:.2f} s)",
              flush=True)


def slurm_table(build, boards, repeat):
    if not os.environ.get("SLURM_CONF") or shutil.which("sbatch") is None:
        print("\ncount-with-slurm: not measured (set SLURM_CONF to a running cluster)")
        return
    print(f"\ncount-with-slurm --wait on the cluster of {os.environ['SLURM_CONF']}, "
          f"default options, median of {repeat}")
    env = dict(os.environ, SUDOKU_BIN_DIR=build)
    for board in boards:
        serial_wall, count = serial_total(build, board)
        walls = []
        for _ in range(repeat):
            with tempfile.TemporaryDirectory(dir=os.getcwd()) as work:
                wall, out = wall_of(["bash", SLURM_SCRIPT, board, "--wait",
                                     "--dir", os.path.join(work, "count")], env=env)
            if int(TOTAL.fullmatch(out).group(1)) != count:
                sys.exit(f"{board}: count-with-slurm gave {out!r}, not {count}")
            walls.append(wall)
        w = statistics.median(walls)
        print(f"  {name_of(board):<16} serial {serial_wall:8.3f} s  slurm {w:8.3f} s "
              f"({spread(walls)})  speedup {serial_wall / w:.2f}x", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--slots", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--sections", default="ceiling,scaling,slot,costs,slurm")
    parser.add_argument("--scaling-board",
                        default=os.path.join(ROOT, "bench/boards/one_value_long.txt"))
    parser.add_argument("--long-board",
                        default=os.path.join(ROOT, "bench/boards/minute_long.txt"),
                        help="also measured at --parts 100000 in the scaling section")
    parser.add_argument("--before", help="an older count-with-parallel.sh, for its costs")
    parser.add_argument("boards", nargs="*")
    args = parser.parse_args()
    boards = args.boards or [os.path.join(ROOT, b) for b in DEFAULT_BOARDS]
    sections = args.sections.split(",")
    print("\n".join(header.header_lines(args.build)))
    print(f"nproc: {os.cpu_count()}, job slots: {args.slots}")
    if "ceiling" in sections:
        ceiling_table(args.build, boards, args.slots, args.repeat)
    if "scaling" in sections:
        scaling_table(args.build, args.scaling_board, args.slots, args.repeat)
        if args.long_board:
            scaling_table(args.build, args.long_board, args.slots, args.repeat, (100000,))
    if "slot" in sections:
        slot_table(args.build, [os.path.join(ROOT, "bench/boards", b)
                                for b in ("hard_unique.txt", "one_value_long.txt")], args.repeat)
    if "costs" in sections:
        costs(args.build, args.slots, args.repeat, args.before)
    if "slurm" in sections:
        slurm_table(args.build, boards, args.repeat)


if __name__ == "__main__":
    main()
