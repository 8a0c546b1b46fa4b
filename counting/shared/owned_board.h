// A manager and a board of side 9 that live and die together, for the
// counting programs, which load one board after another into them.
#ifndef SUDOKU_OWNED_BOARD_H
#define SUDOKU_OWNED_BOARD_H

#include <algorithm>
#include <array>
#include <cstdint>

#include "sudoku.h"

namespace sudoku::counting {

struct OwnedBoard {
    SolutionManager manager;
    SudokuBoard board;
    OwnedBoard() {
        SolutionManager_construct(manager);
        SudokuBoard_construct(board, &manager, 9);
    }
    OwnedBoard(const OwnedBoard&) = delete;
    OwnedBoard& operator=(const OwnedBoard&) = delete;
    ~OwnedBoard() { SudokuBoard_destroy(board); }

    // The board of these 81 values (0 for an open cell), every value a
    // clue: what the loader makes of a board file that holds them.
    void take(const std::array<std::int32_t, 81>& values) {
        std::copy(values.begin(), values.end(), board.cells.get());
        board.filled = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            board.fixed[i] = values[i] != 0 ? 1 : 0;
            board.filled += values[i] != 0 ? 1 : 0;
        }
    }
};

}  // namespace sudoku::counting

#endif  // SUDOKU_OWNED_BOARD_H
