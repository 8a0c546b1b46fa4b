// The serial search step, exposed for tests of the search below the entry.
#ifndef SUDOKU_SERIAL_SEARCH_H
#define SUDOKU_SERIAL_SEARCH_H

#include <cstdint>

#include "sudoku.h"

// Counts every completion below the open cell (row, col), which must be the
// first open cell after the cells already filled by the caller; leaves the
// board as it found it.
void SudokuBoard_solver(SudokuBoard& board, std::int32_t row, std::int32_t col);

#endif  // SUDOKU_SERIAL_SEARCH_H
