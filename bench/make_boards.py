#!/usr/bin/env python3
"""Makes the band engine's benchmark boards, each from its file name alone.

A board's name is its recipe, so the boards need no index and anyone can
make them again (random.Random(seed), Python's own generator):

  s{SEED}_c{K}          a random complete grid from SEED, then K of its
                        cells kept, drawn at random again until every band
                        holds at least one (bench/boards/bands/, wide/,
                        timed/)
  s{SEED}_b{A}-{B}-{C}  the grid of SEED with A, B and C of its cells kept
                        in the first, second and last band (wide/)
  s{SEED}_diagonal      the grid of SEED with its main diagonal kept (wide/)
  {row|column|box}{I}_k{K}_s{SEED}
                        K clues in row, column or box I (0 to 8): distinct
                        values on distinct cells of it, both drawn from
                        SEED; such a board has 6670903752021072936960 /
                        (9 * 8 * ... * (10 - K)) completions (few/)

Commands:
  board NAME                 prints the board of NAME
  write DIR NAME...          writes DIR/NAME.txt for each NAME
  check DIR...               checks that every DIR/*.txt is its name's board

The boards of bands/ and wide/ were chosen among many such names by their
count; timed/ is s100_c11 to s119_c11, each of the twenty (1 s to three
minutes on 15 threads), for board_estimate's time of the band engine
(bench/boards/COUNTS.tsv says how each count is known).

Usage: bench/make_boards.py board NAME | write DIR NAME... | check DIR...
"""

import math
import os
import random
import re
import sys

PROGRAM = "make_boards.py"
CELLS = 81
BAND_CELLS = 27
ALL_GRIDS = 6670903752021072936960
ALL_VALUES = (1 << 9) - 1


def fail(message):
    """Says MESSAGE on standard error and ends with status 1."""
    sys.exit(f"{PROGRAM}: {message}")


def box_of(cell):
    return cell // 27 * 3 + cell % 9 // 3


def unit_cells(kind, index):
    """The nine cells of row, column or box INDEX."""
    if kind == "row":
        return [index * 9 + c for c in range(9)]
    if kind == "column":
        return [r * 9 + index for r in range(9)]
    return [cell for cell in range(CELLS) if box_of(cell) == index]


def random_grid(rng):
    """A complete grid: the open cell of fewest candidates first, its values
    tried in a random order, back a step where a cell has none left."""
    grid = [0] * CELLS
    rows, cols, boxes = [0] * 9, [0] * 9, [0] * 9

    def fill():
        best, best_values = None, None
        for cell in range(CELLS):
            if grid[cell]:
                continue
            taken = rows[cell // 9] | cols[cell % 9] | boxes[box_of(cell)]
            values = [v for v in range(1, 10) if not taken >> (v - 1) & 1]
            if best_values is None or len(values) < len(best_values):
                best, best_values = cell, values
        if best is None:
            return True
        rng.shuffle(best_values)
        for v in best_values:
            bit = 1 << (v - 1)
            grid[best] = v
            rows[best // 9] |= bit
            cols[best % 9] |= bit
            boxes[box_of(best)] |= bit
            if fill():
                return True
            rows[best // 9] &= ~bit
            cols[best % 9] &= ~bit
            boxes[box_of(best)] &= ~bit
            grid[best] = 0
        return False

    assert fill()
    assert all(r == ALL_VALUES for r in rows + cols + boxes)
    return grid


def kept(grid, cells):
    return [grid[c] if c in cells else 0 for c in range(CELLS)]


def board_of(name):
    """The board of NAME (81 values), or None for a name of no recipe."""
    match = re.fullmatch(r"s(\d+)_c(\d+)", name)
    if match:
        rng = random.Random(int(match.group(1)))
        clues = int(match.group(2))
        if not 3 <= clues <= CELLS:
            return None
        grid = random_grid(rng)
        while True:
            cells = set(rng.sample(range(CELLS), clues))
            if all(any(c // BAND_CELLS == band for c in cells) for band in range(3)):
                return kept(grid, cells)
    match = re.fullmatch(r"s(\d+)_b(\d+)-(\d+)-(\d+)", name)
    if match:
        rng = random.Random(int(match.group(1)))
        counts = [int(g) for g in match.group(2, 3, 4)]
        if any(k > BAND_CELLS for k in counts):
            return None
        grid = random_grid(rng)
        cells = set()
        for band, k in enumerate(counts):
            cells |= set(rng.sample(range(band * BAND_CELLS, (band + 1) * BAND_CELLS), k))
        return kept(grid, cells)
    match = re.fullmatch(r"s(\d+)_diagonal", name)
    if match:
        grid = random_grid(random.Random(int(match.group(1))))
        return kept(grid, {r * 9 + r for r in range(9)})
    match = re.fullmatch(r"(row|column|box)([0-8])_k([1-9])_s(\d+)", name)
    if match:
        rng = random.Random(int(match.group(4)))
        k = int(match.group(3))
        board = [0] * CELLS
        for cell, value in zip(rng.sample(unit_cells(match.group(1), int(match.group(2))), k),
                               rng.sample(range(1, 10), k)):
            board[cell] = value
        return board
    return None


def few_count(name):
    """The completions of a few/ board by its name, or None for another name."""
    match = re.fullmatch(r"(row|column|box)[0-8]_k([1-9])_s\d+", name)
    if not match:
        return None
    return ALL_GRIDS // math.perm(9, int(match.group(2)))


def board_text(board):
    """A board file: nine lines of nine values."""
    return "".join(" ".join(str(v) for v in board[r * 9:r * 9 + 9]) + "\n" for r in range(9))


def known_board(name):
    board = board_of(name)
    if board is None:
        fail(f"{name}: not a board's name (see --help)")
    return board


def write(directory, names):
    """Writes each board into DIRECTORY, each through a temporary name."""
    os.makedirs(directory, exist_ok=True)
    for name in names:
        path = os.path.join(directory, name + ".txt")
        with open(path + ".tmp", "w") as f:
            f.write(board_text(known_board(name)))
        os.replace(path + ".tmp", path)


def check(directories):
    """Status 0 when every board file is its name's board; each other named."""
    wrong = 0
    for directory in directories:
        for entry in sorted(os.listdir(directory)):
            if not entry.endswith(".txt"):
                continue
            board = board_of(entry[:-4])
            with open(os.path.join(directory, entry)) as f:
                text = f.read()
            if board is None or text != board_text(board):
                print(f"{PROGRAM}: {os.path.join(directory, entry)}: not its name's board",
                      file=sys.stderr)
                wrong += 1
    return 1 if wrong else 0


def main(argv):
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) < 2:
        fail(f"usage: {__doc__.split('Usage: ')[1].strip()}")
    command, rest = argv[1], argv[2:]
    if command == "board" and len(rest) == 1:
        sys.stdout.write(board_text(known_board(rest[0])))
        return 0
    if command == "write" and len(rest) >= 2:
        write(rest[0], rest[1:])
        return 0
    if command == "check" and rest:
        return check(rest)
    fail(f"usage: {__doc__.split('Usage: ')[1].strip()}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
