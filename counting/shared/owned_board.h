// A manager and a board of side 9 that live and die together, for the
// counting programs, which load one board after another into them.
#ifndef SUDOKU_OWNED_BOARD_H
#define SUDOKU_OWNED_BOARD_H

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
};

}  // namespace sudoku::counting

#endif  // SUDOKU_OWNED_BOARD_H
