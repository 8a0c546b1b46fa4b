/*
 * Lists the cells that a split fixes, and counts its parts by running the full walk with a visitor
 * that does nothing.
 */
#include "part_walk.h"

namespace sudoku::counting {

std::vector<CellPosition> split_cells(const SudokuBoard& board, std::int32_t depth) {
    std::vector<CellPosition> cells;
    const std::int32_t n = board.size;
    for (std::int32_t i = 0; i < n * n && static_cast<std::int32_t>(cells.size()) < depth; ++i) {
        if (board.fixed[i] == 0) {
            cells.push_back(CellPosition{i / n, i % n});
        }
    }
    return cells;
}

// The walk writes trial values into board and clears them again, hence the non-const reference.
std::int64_t count_parts(SudokuBoard& board, std::int32_t depth, std::int64_t limit) {
    return for_each_part(board, depth, limit, [](const SudokuBoard&) {});
}

}  // namespace sudoku::counting
