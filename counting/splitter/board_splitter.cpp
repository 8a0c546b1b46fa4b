// Entry point of board_splitter.
#include "split.h"

int main(int argc, char** argv) {
    return sudoku::split::run_splitter(argc, argv);
}
