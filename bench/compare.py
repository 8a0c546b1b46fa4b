#!/usr/bin/env python3
"""Runs serial_solver and parallel_solver on a few boards and prints, per
board: wall and CPU time of each program, the speedup, peak memory, and the
bound that the parallel design cannot beat, the serial time of the largest
subtree below the first open cell (serial_solver on the board with that
cell's value written in as a clue), and the design's own bound: the most
that any one thread must search.

With board_splitter and batch_solver built and GNU parallel installed, also
the split count (counting/scripts/count-with-parallel.sh, one job slot per
core, splitting and start-up included) against its ceiling, S copies of
serial_solver started together (bench/split_count.py, which has the
definitions): per board its wall time, its speedup over serial_solver, its
share of the ceiling and its overhead, from interleaved pairs; --scaling
adds the table by number of parts, up to 100000, on one board.

Each figure is the median of --repeat runs. With --chart FILE.png and
gnuplot installed, also draws the wall times per board side by side.

Usage: bench/compare.py [--build DIR] [--repeat N] [--split-repeat N] [--chart FILE]
                        [--no-split] [--scaling BOARD] [BOARD...]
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
import split_count

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BOARDS = [
    "examples/example.txt",
    "examples/one_value.txt",
    "bench/boards/seven_values.txt",
    "bench/boards/nine_values.txt",
    "bench/boards/hard_unique.txt",
    "bench/boards/one_value_long.txt",
    "bench/boards/minute_long.txt",
]
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
TOTAL = re.compile(rb"\n(-?\d+) solutions found\.\n$")


class Run:
    def __init__(self, wall, cpu, peak_kib, count):
        self.wall = wall
        self.cpu = cpu
        self.peak_kib = peak_kib
        self.count = count


def run_once(binary, board):
    """Runs one program on one board; wall and CPU seconds, peak RSS, count.

    The program is started through GNU time when it is installed, only for
    its peak memory figure: a child spawned straight from this interpreter
    would inherit the interpreter's resident size in that figure.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        argv = [binary, board]
        if GNU_TIME:
            argv = [GNU_TIME, "-f", "%M", *argv]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, wait_status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        text = out.read()
        err.seek(0)
        err_text = err.read().decode(errors="replace")
    status = os.waitstatus_to_exitcode(wait_status)
    if status != 0:
        raise RuntimeError(f"{binary} {board}: exit status {status}: {err_text}")
    match = TOTAL.search(text)
    if not match:
        raise RuntimeError(f"{binary} {board}: no total line")
    peak = int(err_text.split()[-1]) if GNU_TIME else None
    return Run(wall, usage.ru_utime + usage.ru_stime, peak, int(match.group(1)))


def run_median(binary, board, repeat):
    runs = [run_once(binary, board) for _ in range(repeat)]
    counts = {r.count for r in runs}
    if len(counts) != 1:
        raise RuntimeError(f"{binary} {board}: counts differ between runs: {counts}")
    return Run(statistics.median(r.wall for r in runs),
               statistics.median(r.cpu for r in runs),
               max(r.peak_kib for r in runs) if GNU_TIME else "-", runs[0].count)


def split_available(build):
    return (all(os.access(os.path.join(build, p), os.X_OK)
                for p in ("board_splitter", "batch_solver"))
            and shutil.which("parallel") is not None)


def read_board(path):
    with open(path, "rb") as f:
        values = [int(tok) for tok in f.read().split()[:81]]
    if len(values) != 81:
        raise RuntimeError(f"{path}: not a 9x9 board")
    return values


def passing_values(cells, index):
    """The values that pass the placement check at one cell."""
    row, col = divmod(index, 9)
    used = set(cells[row * 9:row * 9 + 9]) | set(cells[col::9])
    r0, c0 = row // 3 * 3, col // 3 * 3
    used |= {cells[(r0 + i) * 9 + c0 + j] for i in range(3) for j in range(3)}
    return [v for v in range(1, 10) if v not in used]


def subtree_times(serial, cells, repeat, workdir):
    """Serial wall time of each subtree below the first open cell."""
    if 0 not in cells:
        return {}
    first = cells.index(0)
    times = {}
    for value in passing_values(cells, first):
        sub = list(cells)
        sub[first] = value
        path = os.path.join(workdir, f"subtree_{value}.txt")
        with open(path, "w") as f:
            for r in range(9):
                f.write(" ".join(str(v) for v in sub[r * 9:r * 9 + 9]) + "\n")
        times[value] = run_median(serial, path, repeat).wall
    return times


def draw_chart(rows, path):
    if shutil.which("gnuplot") is None:
        print(f"(gnuplot not installed: no chart drawn at {path})")
        return
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for name, s, p, bound, split, ceiling in rows:
            data.write(f'"{name}" {s:.4f} {p:.4f} {bound:.4f} {split:.4f} {ceiling:.4f}\n')
    split_plot = (', \\\n     "" using 5 title "split count (GNU parallel, every core)", \\\n'
                  '     "" using 6 title "its ceiling: tS/S, S copies of serial_solver at once"'
                  if any(row[4] for row in rows) else "")
    script = f"""
set terminal pngcairo size 1000,560 font ",11" noenhanced
set output "{path}"
set title "Wall time per board ({os.cpu_count()} cores)"
set ylabel "seconds (log scale)"
set logscale y
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key top left
set grid ytics
set xtics rotate by -20
plot "{data.name}" using 2:xtic(1) title "serial_solver", \\
     "" using 3 title "parallel_solver", \\
     "" using 4 title "bound: the most one thread must search"{split_plot}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.unlink(data.name)
    print(f"chart: {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--split-repeat", type=int, default=3,
                        help="interleaved pairs for the split count's ceiling table (at least 3)")
    parser.add_argument("--chart", help="PNG file for a bar chart (needs gnuplot)")
    parser.add_argument("--no-split", action="store_true", help="leave out the split count")
    parser.add_argument("--scaling", metavar="BOARD",
                        help="also the split count's speedup by parts and job slots on BOARD")
    parser.add_argument("boards", nargs="*")
    args = parser.parse_args()

    serial = os.path.join(args.build, "serial_solver")
    parallel = os.path.join(args.build, "parallel_solver")
    for binary in (serial, parallel):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} not found: build first (cmake -S . -B build && cmake --build build)")
    boards = args.boards or [os.path.join(ROOT, b) for b in DEFAULT_BOARDS]

    split = not args.no_split and split_available(args.build)
    print("\n".join(header.header_lines(args.build)))
    print(f"runs per figure: {args.repeat} (median)" +
          ("" if split else "; split count: not measured (needs board_splitter, "
                            "batch_solver and GNU parallel)"))
    columns = ("board", "count", "first", "serial s", "parallel s", "speedup",
               "largest s", "bound s", "par/bound", "serial cpu", "par cpu", "cpu ratio",
               "serial KiB", "par KiB")
    print("  ".join(f"{h:>11}" if i else f"{h:<16}" for i, h in enumerate(columns)))
    rows = []
    with tempfile.TemporaryDirectory() as workdir:
        for board in boards:
            cells = read_board(board)
            s = run_median(serial, board, args.repeat)
            p = run_median(parallel, board, args.repeat)
            if s.count != p.count:
                sys.exit(f"{board}: serial counts {s.count}, parallel {p.count}")
            subtrees = subtree_times(serial, cells, args.repeat, workdir)
            times = [subtrees[v] for v in sorted(subtrees)]
            largest = max(times) if times else 0.0
            # The first seven passing values go to workers; the calling
            # thread searches any later ones one after the other.
            bound = max([*times[:7], sum(times[7:])]) if times else 0.0
            name = os.path.splitext(os.path.basename(board))[0]
            first = len(subtrees)
            fields = (name, s.count, first, f"{s.wall:.3f}", f"{p.wall:.3f}",
                      f"{s.wall / p.wall:.2f}x", f"{largest:.3f}", f"{bound:.3f}",
                      f"{p.wall / bound:.3f}" if bound else "-",
                      f"{s.cpu:.3f}", f"{p.cpu:.3f}", f"{p.cpu / s.cpu:.3f}" if s.cpu else "-",
                      s.peak_kib, p.peak_kib)
            print("  ".join(f"{str(v):>11}" if i else f"{v:<16}" for i, v in enumerate(fields)),
                  flush=True)
            rows.append([name, s.wall, p.wall, bound, 0.0, 0.0])
    print("first: values passing at the first open cell; largest: serial time of the "
          "largest subtree below it;\nbound: the most that one thread must search, the "
          "largest of the seven workers' subtrees or the\nsum of the subtrees the calling "
          "thread keeps (values after the seventh); par/bound: parallel wall time\nover "
          "that bound (1.0 is the best this design can do); cpu ratio: parallel CPU over "
          "serial CPU.")
    if split:
        slots = os.cpu_count() or 1
        figures = split_count.ceiling_table(args.build, boards, slots, args.split_repeat)
        for row in rows:
            row[4], row[5] = figures[row[0]]
        if args.scaling:
            split_count.scaling_table(args.build, args.scaling, slots, args.split_repeat)
    if args.chart:
        draw_chart(rows, args.chart)


if __name__ == "__main__":
    main()
