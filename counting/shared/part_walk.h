// The walk of a split: the parts of a 9x9 board split at depth D, each
// the board with its first D open cells fixed to one consistent choice of
// values. board_splitter writes them; count_results walks them again to
// know each part's check; both must meet the same parts in the same order.
#ifndef SUDOKU_PART_WALK_H
#define SUDOKU_PART_WALK_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sudoku.h"
#include "sudoku_assert.h"
#include "units.h"

namespace sudoku::counting {

// The cells that a split at `depth` fixes: the first `depth` open cells of
// the board in row-major order (all of them when it has fewer).
std::vector<CellPosition> split_cells(const SudokuBoard& board, std::int32_t depth);

// Calls visit(board) once for every part of a split at `depth`, in the order
// the search meets them: the first open cells take their values in
// ascending order, each value passing check_placement as in the search, and
// a branch that completes the board before `depth` cells are fixed is a
// part of its own (a complete board). While visit runs, the board holds the
// part; afterwards it is as it was. Stops after `limit` parts and returns
// how many were visited.
template <class Visit>
std::int64_t for_each_part(SudokuBoard& board, std::int32_t depth, std::int64_t limit,
                           Visit&& visit);

// The number of parts of a split at `depth`, counting no further than
// `limit`.
std::int64_t count_parts(SudokuBoard& board, std::int32_t depth, std::int64_t limit);

// ---------------------------------------------------------------------------

namespace detail {

template <class Visit>
struct PartWalker {
    SudokuBoard& board;
    std::int64_t limit;
    Visit& visit;
    std::int64_t visited = 0;
    // The values each row, column and box holds: the same test as
    // check_placement's, without scanning the cells of its units.
    Units units;

    PartWalker(SudokuBoard& walked, std::int64_t most, Visit& visitor)
        : board(walked), limit(most), visit(visitor) {
        SUDOKU_ASSERT(board.size == 9);
        for (std::size_t cell = 0; cell < 81; ++cell) {
            if (board.cells[cell] != 0) {
                // (A clue repeated was refused when the board was loaded.)
                units.place(cell, static_cast<std::uint8_t>(board.cells[cell]));
            }
        }
    }

    // Visits one part; false once the limit is reached.
    bool emit() {
        visit(static_cast<const SudokuBoard&>(board));
        visited += 1;
        return visited < limit;
    }

    // The step at the open cell (row, col) with `left` cells still to fix,
    // this one included. Returns false when the walk must stop.
    bool step(std::int32_t row, std::int32_t col, std::int32_t left) {
        const auto at = static_cast<std::size_t>(row * 9 + col);
        std::int32_t& cell = board.cells[at];
        const std::uint16_t free = units.candidates(at);
        bool go_on = true;
        board.filled += 1;
        for (std::uint8_t v = 1; v <= 9 && go_on; ++v) {
            if ((free & value_bit(v)) == 0) {
                continue;
            }
            cell = v;
            if (left == 1 || board.filled == 81) {
                go_on = emit();
                continue;
            }
            units.place(at, v);
            const CellPosition next = find_next(board, row, col);
            go_on = step(next.row, next.col, left - 1);
            units.remove(at, v);
        }
        board.filled -= 1;
        cell = 0;
        return go_on;
    }
};

}  // namespace detail

template <class Visit>
std::int64_t for_each_part(SudokuBoard& board, std::int32_t depth, std::int64_t limit,
                           Visit&& visit) {
    detail::PartWalker<Visit> walker{board, limit, visit};
    if (limit <= 0) {
        return 0;
    }
    const std::optional<CellPosition> first = first_open_cell(board);
    if (depth == 0 || board.filled == 81 || !first) {
        walker.emit();
    } else {
        walker.step(first->row, first->col, depth);
    }
    return walker.visited;
}

}  // namespace sudoku::counting

#endif  // SUDOKU_PART_WALK_H
