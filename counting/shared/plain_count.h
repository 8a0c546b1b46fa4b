// The plain search, serial_solver's own (common/backtrack.h: open cells in
// row-major order, values ascending), with a bound on its steps: the
// second opinion on a board that the band engine counts, independent of
// the engine's code. A step is one visit of an open cell.
#ifndef SUDOKU_PLAIN_COUNT_H
#define SUDOKU_PLAIN_COUNT_H

#include <array>
#include <cstdint>
#include <optional>

namespace sudoku::counting {

struct PlainCount {
    std::int64_t completions = 0;
    std::int64_t steps = 0;
};

// The completions of the 81 values (0 for an open cell), when the search
// ends within `steps_at_most` steps; nothing when it would take more. A
// board whose clues repeat in a row, a column or a box has none, counted
// in no step.
std::optional<PlainCount> plain_count(const std::array<std::int32_t, 81>& cells,
                                      std::int64_t steps_at_most);

}  // namespace sudoku::counting

#endif  // SUDOKU_PLAIN_COUNT_H
