// The walk of a split: the parts of a board split at depth D, each the
// board with its first D open cells fixed to one consistent choice of
// values. board_splitter writes them; count_results walks them again to
// know each part's check; both must meet the same parts in the same order.
#ifndef SUDOKU_PART_WALK_H
#define SUDOKU_PART_WALK_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sudoku.h"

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
    // The values each row, column and box holds, as bits 1 to n: the same
    // test as check_placement's, without scanning the 3n cells a value.
    std::array<std::uint32_t, 16> rows{};
    std::array<std::uint32_t, 16> cols{};
    std::array<std::uint32_t, 16> boxes{};

    PartWalker(SudokuBoard& walked, std::int64_t most, Visit& visitor)
        : board(walked), limit(most), visit(visitor) {
        const std::int32_t n = board.size;
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t c = 0; c < n; ++c) {
                const std::int32_t v = board.cells[r * n + c];
                if (v != 0) {
                    const std::uint32_t bit = std::uint32_t{1} << v;
                    rows[r] |= bit;
                    cols[c] |= bit;
                    boxes[box_of(r, c)] |= bit;
                }
            }
        }
    }

    std::int32_t box_of(std::int32_t row, std::int32_t col) const {
        return row / board.box_size * board.box_size + col / board.box_size;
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
        const std::int32_t n = board.size;
        std::int32_t& cell = board.cells[row * n + col];
        const std::int32_t box = box_of(row, col);
        const std::uint32_t used = rows[row] | cols[col] | boxes[box];
        bool go_on = true;
        board.filled += 1;
        for (std::int32_t v = 1; v <= n && go_on; ++v) {
            const std::uint32_t bit = std::uint32_t{1} << v;
            if ((used & bit) != 0) {
                continue;
            }
            cell = v;
            if (left == 1 || board.filled == n * n) {
                go_on = emit();
                continue;
            }
            rows[row] |= bit;
            cols[col] |= bit;
            boxes[box] |= bit;
            const CellPosition next = find_next(board, row, col);
            go_on = step(next.row, next.col, left - 1);
            rows[row] &= ~bit;
            cols[col] &= ~bit;
            boxes[box] &= ~bit;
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
    const std::int32_t n = board.size;
    const std::optional<CellPosition> first = first_open_cell(board);
    if (depth == 0 || board.filled == n * n || !first) {
        walker.emit();
    } else {
        walker.step(first->row, first->col, depth);
    }
    return walker.visited;
}

}  // namespace sudoku::counting

#endif  // SUDOKU_PART_WALK_H
