// Entry point of count_results, the counting scripts' helper.
#include "results.h"

int main(int argc, char** argv) {
    return sudoku::results::run_results(argc, argv);
}
