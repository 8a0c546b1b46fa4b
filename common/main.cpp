// Entry point of serial_solver and parallel_solver; which search runs is
// decided by the library the program links.
#include "driver.h"

#ifndef SUDOKU_PROGRAM_NAME
#define SUDOKU_PROGRAM_NAME "sudoku_solver"
#endif

int main(int argc, char** argv) {
    return run_solver(argc, argv, SUDOKU_PROGRAM_NAME);
}
