// A duration as a person reads it, seconds to years: board_estimate's
// times and batch_solver's time left.
#ifndef SUDOKU_DURATION_H
#define SUDOKU_DURATION_H

#include <string>

namespace sudoku::counting {

// "under 1 ms", "2.5 s", "40 s", "12 minutes", "3.5 hours", "9 days",
// "12 years".
std::string duration_text(double seconds);
// An estimated duration: "about 40 s", or "under 1 ms".
std::string about_duration(double seconds);

}  // namespace sudoku::counting

#endif  // SUDOKU_DURATION_H
