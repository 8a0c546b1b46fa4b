// Entry point of batch_solver.
#include <cstdio>

#include "batch.h"

int main(int argc, char** argv) {
    return sudoku::batch::run_batch(argc, argv, stdin, stdout);
}
