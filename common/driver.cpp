/*
 * Takes one board file from argument to printed total; the board points to the local manager,
 * whose count is read once the search returns.
 */
#include "driver.h"

#include <cstdio>
#include <new>

#include "sudoku.h"

int run_solver(int argc, char** argv, const char* program_name) {
    if (argc != 2) {
        // An argc of 0 leaves no usable argv[0], so program_name stands in.
        const char* name = (argc > 0 && argv[0] != nullptr) ? argv[0] : program_name;
        std::fprintf(stderr, "Usage: %s board_file\n", name);
        return 1;
    }

    SolutionManager manager;
    SolutionManager_construct(manager);
    SudokuBoard board;
    try {
        SudokuBoard_construct(board, &manager, 9);
    } catch (const std::bad_alloc&) {
        // Nothing has been printed yet.
        return SUDOKU_EXIT_NO_MEMORY;
    }

    SudokuBoard_load(board, argv[1]);
    SudokuBoard_display(board, stdout);
    std::puts("Solving...\n");

    SudokuBoard_solve(board);

    // Progress lines end without a newline, so the leading one here keeps the total off their
    // line.
    std::printf("\n%lli solutions found.\n", static_cast<long long>(manager.solution_count));
    SudokuBoard_destroy(board);

    // A total that never reached its reader is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return SUDOKU_EXIT_OUTPUT_ERROR;
    }
    return 0;
}
