#!/usr/bin/env python3
"""What the check of a count costs, as a share of the run's wall time.

Runs count-with-parallel on each board, each way, RUNS times (median), and
prints the wall times and the share of the check:
- before: a checkout of an earlier version of the suite (--before DIR, its
  build in DIR/build), whose check is --verify: its default (100 parts
  counted again, the least with the plain search up to 10^7 completions)
  against --verify 0;
- after: this checkout (--build DIR), whose check is its check parts (and
  --verify 0 by default): its default against the same scripts with no
  check part (a copy of the scripts in a temporary folder with
  COUNT_CHECK_PARTS=0, which the suite itself never sets). A board that
  the estimate counts has no run without check parts (its count stands
  only with them): there the check's cost is measured as itself, the
  estimate's time with --check-parts less its time without, and the plain
  search's time that the run says.

Usage: bench/verify_cost.py [--build DIR] [--before DIR] [--runs N] [--out FILE]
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
BOARDS = [
    ("one_clue_below_a_band (1.2e9)", "bench/boards/heavy/one_clue_below_a_band.txt", []),
    ("minute_long (1.7e7)", "bench/boards/minute_long.txt", []),
    ("hard_unique, deep dead ends, by a job", "bench/boards/hard_unique.txt", ["--no-estimate"]),
    ("hard_unique, counted by the estimate", "bench/boards/hard_unique.txt", []),
]


def run(script, bin_dir, board, options, work):
    """One count in a fresh folder; its wall time in seconds, its total and
    its standard error."""
    folder = tempfile.mkdtemp(dir=work)
    os.rmdir(folder)
    env = dict(os.environ, SUDOKU_BIN_DIR=bin_dir)
    start = time.perf_counter()
    done = subprocess.run(["bash", script, os.path.join(ROOT, board), "--dir", folder] + options,
                          capture_output=True, text=True, env=env)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{script} {board} {options}: status {done.returncode}: {done.stderr}")
    shutil.rmtree(folder)
    return seconds, done.stdout.strip(), done.stderr


def median_of(runs, *args):
    times = []
    total = None
    err = ""
    for _ in range(runs):
        seconds, total, err = run(*args)
        times.append(seconds)
    return statistics.median(times), total, err


def estimate_seconds(bin_dir, board, extra, runs, work):
    """board_estimate's wall time as the scripts run it, median."""
    times = []
    for _ in range(runs):
        record = os.path.join(work, "estimate")
        start = time.perf_counter()
        subprocess.run([os.path.join(bin_dir, "board_estimate"), "--brief", "--seconds", "0.4",
                        "--record", record] + extra + [os.path.join(ROOT, board)],
                       capture_output=True, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


CHECKED = re.compile(r"by the plain search here \(([0-9.]+) s\)")


def unchecked_scripts(work):
    """This checkout's scripts, with no check part."""
    folder = os.path.join(work, "unchecked")
    shutil.copytree(os.path.join(ROOT, "counting", "scripts"), folder)
    common = os.path.join(folder, "count-common.sh")
    with open(common) as f:
        text = f.read()
    assert "\nCOUNT_CHECK_PARTS=4\n" in text
    with open(common, "w") as f:
        f.write(text.replace("\nCOUNT_CHECK_PARTS=4\n", "\nCOUNT_CHECK_PARTS=0\n"))
    return os.path.join(folder, "count-with-parallel.sh")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    lines = header.header_lines(build)
    lines.append(f"cores: {len(os.sched_getaffinity(0))} this process may use; median of {args.runs} runs")
    lines.append("")
    lines.append(f"{'board':40} {'way':7} {'checked s':>10} {'unchecked s':>12} {'check share':>12}  total")
    with tempfile.TemporaryDirectory() as work:
        ways = []
        if args.before:
            before = os.path.abspath(args.before)
            script = os.path.join(before, "counting", "scripts", "count-with-parallel.sh")
            ways.append(("before", script, os.path.join(before, "build"), [], ["--verify", "0"]))
        script = os.path.join(ROOT, "counting", "scripts", "count-with-parallel.sh")
        ways.append(("after", script, build, [], None))
        unchecked = unchecked_scripts(work)
        for name, board, options in BOARDS:
            for way, script, bin_dir, checked_options, unchecked_options in ways:
                checked, total, err = median_of(args.runs, script, bin_dir, board,
                                                options + checked_options, work)
                if unchecked_options is None and "counted exactly by the estimate" in err:
                    cost = (estimate_seconds(bin_dir, board, ["--check-parts", "4"], args.runs, work) -
                            estimate_seconds(bin_dir, board, [], args.runs, work))
                    cost += float(CHECKED.search(err).group(1))
                    plain, plain_total = checked - cost, total
                elif unchecked_options is None:
                    plain, plain_total, _ = median_of(args.runs, unchecked, bin_dir, board, options,
                                                      work)
                else:
                    plain, plain_total, _ = median_of(args.runs, script, bin_dir, board,
                                                      options + unchecked_options, work)
                assert total == plain_total, (total, plain_total)
                share = (checked - plain) / checked
                lines.append(f"{name:40} {way:7} {checked:10.3f} {plain:12.3f} {100 * share:11.1f}%  {total}")
                print(lines[-1], file=sys.stderr)
    lines.append("")
    lines.append("(before: --verify 100, its default, against --verify 0; after: the check parts, its")
    lines.append(" default, against no check part, or, where the estimate counts the board, less the")
    lines.append(" check's own time. A share below 0 is the spread of the runs.)")
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
