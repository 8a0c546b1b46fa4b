// A board's layout: rows or columns first (a transpose keeps the count),
// and the order of its three bands (any order keeps it too). The counting
// engine fills the band with the most clues first and the emptiest last;
// the splitter can cut a board in that layout, so that the parts of one
// job share the engine's lower bands.
#ifndef SUDOKU_LAYOUT_H
#define SUDOKU_LAYOUT_H

#include <array>
#include <cstdint>

namespace sudoku::counting {

// Layouts 0 to 11: transposed when layout / 6 is 1, the bands in the order
// BAND_ORDERS[layout % 6] (band r of the result is band order[r] of the
// board). 0 is the board as it is.
inline constexpr std::int32_t LAYOUTS = 12;
inline constexpr std::array<std::array<std::int32_t, 3>, 6> BAND_ORDERS = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

// The 81 values of `cells` (row by row) in `layout`, into `out`.
void apply_layout(const std::int32_t* cells, std::int32_t layout, std::int32_t* out);

// The cell of the board that cell `turned` (row by row, 0 to 80) of the
// board in `layout` comes from.
std::int32_t layout_source(std::int32_t layout, std::int32_t turned);

// The layout that puts the band with the most clues first and the emptiest
// last (rows before columns, and the first such order, on a tie).
std::int32_t choose_layout(const std::int32_t* cells);

}  // namespace sudoku::counting

#endif  // SUDOKU_LAYOUT_H
