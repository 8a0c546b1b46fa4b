// The command-line driver shared by serial_solver and parallel_solver: read
// and check the board file, print it, count its completions, print the total.
#include <cstdio>

#include "sudoku.h"

#ifndef SUDOKU_PROGRAM_NAME
#define SUDOKU_PROGRAM_NAME "sudoku_solver"
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        const char* name =
            (argc > 0 && argv[0] != nullptr) ? argv[0] : SUDOKU_PROGRAM_NAME;
        std::fprintf(stderr, "Usage: %s board_file\n", name);
        return 1;
    }

    SolutionManager manager;
    SolutionManager_construct(manager);
    SudokuBoard board;
    SudokuBoard_construct(board, &manager, 9);

    SudokuBoard_load(board, argv[1]);
    SudokuBoard_display(board, stdout);
    std::puts("Solving...\n");

    SudokuBoard_solve(board);

    std::printf("\n%lli solutions found.\n",
                static_cast<long long>(manager.solution_count));
    SudokuBoard_destroy(board);
    return 0;
}
