// The rule of a 9x9 board, once for the counting suite: the values each
// row, column and box holds, as bits (value v: bit v - 1), and whether a
// value may go in a cell. The part walk and the band engine fill boards
// with it. (The plain search keeps its own check_placement in
// common/backtrack.h, whose cost per step callgrind measures, and the
// board loader its own check of a repeated clue, for every side it reads.)
#ifndef SUDOKU_UNITS_H
#define SUDOKU_UNITS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace sudoku::counting {

inline constexpr std::uint16_t ALL_VALUES = 0x1ff;  // the bits of 1 to 9

// Each cell's row, column and box.
struct CellUnits {
    std::array<std::uint8_t, 81> row{}, col{}, box{};
    constexpr CellUnits() {
        for (std::size_t i = 0; i < 81; ++i) {
            row[i] = static_cast<std::uint8_t>(i / 9);
            col[i] = static_cast<std::uint8_t>(i % 9);
            box[i] = static_cast<std::uint8_t>(i / 27 * 3 + i % 9 / 3);
        }
    }
};
inline constexpr CellUnits CELL_UNITS{};

constexpr std::uint16_t value_bit(std::uint8_t value) {
    return static_cast<std::uint16_t>(1U << (value - 1));
}

class Units {
public:
    // The values that the cell's row, column and box hold.
    std::uint16_t used(std::size_t cell) const {
        return static_cast<std::uint16_t>(row_[CELL_UNITS.row[cell]] | col_[CELL_UNITS.col[cell]] |
                                          box_[CELL_UNITS.box[cell]]);
    }
    std::uint16_t candidates(std::size_t cell) const {
        return static_cast<std::uint16_t>(ALL_VALUES & ~used(cell));
    }
    // False, and nothing changed, when the value is already in the cell's
    // row, column or box.
    bool place(std::size_t cell, std::uint8_t value) {
        const std::uint16_t bit = value_bit(value);
        if ((used(cell) & bit) != 0) {
            return false;
        }
        row_[CELL_UNITS.row[cell]] |= bit;
        col_[CELL_UNITS.col[cell]] |= bit;
        box_[CELL_UNITS.box[cell]] |= bit;
        return true;
    }
    // Column j's values, and values added to them (what a band whose cells
    // are not on this board holds there).
    std::uint16_t column(std::size_t j) const { return col_[j]; }
    void add_to_column(std::size_t j, std::uint16_t values) { col_[j] |= values; }
    void remove(std::size_t cell, std::uint8_t value) {
        const auto keep = static_cast<std::uint16_t>(~value_bit(value));
        row_[CELL_UNITS.row[cell]] &= keep;
        col_[CELL_UNITS.col[cell]] &= keep;
        box_[CELL_UNITS.box[cell]] &= keep;
    }

private:
    std::array<std::uint16_t, 9> row_{}, col_{}, box_{};
};

}  // namespace sudoku::counting

#endif  // SUDOKU_UNITS_H
