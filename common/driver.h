// The command-line driver, apart from main so that tests can run it.
#ifndef SUDOKU_DRIVER_H
#define SUDOKU_DRIVER_H

// One run: check the argument count, read and check the board file, print
// it, count its completions and print the total. Returns the exit status;
// a rejected board file ends the process inside the load.
int run_solver(int argc, char** argv, const char* program_name);

#endif  // SUDOKU_DRIVER_H
