// The search of serial_solver: depth-first backtracking over the open cells,
// in one thread, in place on the one board.
#include <optional>

#include "backtrack.h"
#include "sudoku.h"
#include "sudoku_assert.h"

namespace {

// serial_solver's search step: counts every completion below the open cell
// (row, col), the first open cell after those the caller has filled, and
// leaves the board as it found it. parallel_solver's step of the same name
// (parallel/parallel_search.cpp) takes its cell in a task record, since it
// doubles as a thread start routine, and fans out at the top step; below
// that, both run the same depth_first of common/backtrack.h.
void SudokuBoard_solver(SudokuBoard& board, std::int32_t row, std::int32_t col) {
    sudoku::with_side(board.size, [&](auto side) { sudoku::depth_first<side()>(board, row, col); });
}

}  // namespace

void SudokuBoard_solve(SudokuBoard& board) {
    SolutionManager& manager = *board.my_manager;
    manager.solution_count = 0;
    Timer_start(manager.timer);

    const std::int32_t n = board.size;
    if (board.filled == n * n) {
        // A complete board is its own single solution.
        SolutionManager_new_solution(manager);
    } else {
        const std::optional<CellPosition> first = first_open_cell(board);
        if (!first) {
            // filled below n * n, yet every cell is a clue.
            SUDOKU_ASSERT(false);
        }
        SudokuBoard_solver(board, first->row, first->col);
    }

    Timer_stop(manager.timer);
}
