// Entry point of board_estimate.
#include "estimate.h"

int main(int argc, char** argv) {
    return sudoku::estimate::run_estimate(argc, argv);
}
