// The search of serial_solver: depth-first backtracking over the open cells,
// in one thread, in place on the one board.
#include "serial_search.h"

#include <optional>

#include "backtrack.h"
#include "sudoku.h"
#include "sudoku_assert.h"

void SudokuBoard_solver(SudokuBoard& board, std::int32_t row, std::int32_t col) {
    sudoku::with_side(board.size, [&](auto side) { sudoku::depth_first<side()>(board, row, col); });
}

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
