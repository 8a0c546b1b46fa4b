// What the tests of parallel_solver's search can reach beyond
// SudokuBoard_solve (declared in sudoku.h): the seam through which they
// refuse the top step its worker resources.
#ifndef SUDOKU_PARALLEL_SEARCH_H
#define SUDOKU_PARALLEL_SEARCH_H

#include <cstdint>

// Test seam around the worker arrays and the worker threads of the top step
// (the board copies go through the allocation seam of sudoku.h). The gate is
// asked in the calling thread before each acquisition, with the value being
// handed out (for the worker arrays: 1 the thread handles, 2 the board
// copies, 3 the tasks, each asked apart); when it answers false the
// acquisition fails as if the system had refused it. It is never consulted
// below the top step, so the search path pays nothing for it.
namespace sudoku::parallel_seam {

enum class Resource { worker_arrays, worker_thread };

using Gate = bool (*)(Resource resource, std::int32_t value);

// nullptr (the default) grants everything. Set only while no search runs.
void set_gate(Gate gate);

}  // namespace sudoku::parallel_seam

#endif  // SUDOKU_PARALLEL_SEARCH_H
