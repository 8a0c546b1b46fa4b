// The numbers of a 9x9 grid as the band engine sees it, named once: its
// bands (three rows) and stacks (three columns), the column sets of a band
// and what they are made of. Every file of the engine counts with these.
#ifndef SUDOKU_ENGINE_GRID_H
#define SUDOKU_ENGINE_GRID_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace sudoku::engine {

inline constexpr std::size_t SIDE = 9;                // rows, columns, values
inline constexpr std::size_t CELLS = 81;              // SIDE * SIDE
inline constexpr std::size_t BANDS = 3;               // and stacks
inline constexpr std::size_t BAND_ROWS = 3;           // and a stack's columns
inline constexpr std::size_t BAND_CELLS = 27;         // BAND_ROWS * SIDE
inline constexpr std::uint16_t ALL_VALUES = 0x1ff;    // value v is bit v - 1
inline constexpr std::uint64_t FACTORIAL_9 = 362880;  // the renamings of all nine values

// A band's columns, once it is full, each hold three values, and the three
// columns of a stack hold each value once: a stack's column sets are an
// ordered partition of the nine values into three triples, one of
// TRIPLES * TRIPLES_OF_SIX = STACK_TRIPLES.
inline constexpr std::size_t TRIPLES = 84;         // 3-subsets of the nine values
inline constexpr std::size_t TRIPLES_OF_SIX = 20;  // 3-subsets of the six others
inline constexpr std::uint64_t STACK_TRIPLES = 1680;
// The column keys of a band: STACK_TRIPLES^3, below 2^33.
inline constexpr std::uint64_t COLUMN_KEYS = STACK_TRIPLES * STACK_TRIPLES * STACK_TRIPLES;
// Below a stack's column sets, the stack of the band below can take 56 of
// the 1680: in each column three of the six values left, and the three
// columns' choices a partition of the nine values.
inline constexpr std::size_t STACK_FITS = 56;
// The orders of a band's columns that keep its stacks: the stacks'
// order and each stack's columns' order, 6^4.
inline constexpr std::size_t COLUMN_ORDERS = 1296;
// The three orders of three things, six of them.
inline constexpr std::size_t ORDERS_OF_THREE = 6;
inline constexpr std::array<std::array<std::uint8_t, 3>, ORDERS_OF_THREE> ORDERS_3 = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
// Where a value lies in a full band: its column within each stack, three
// base-3 digits (stack 0's the most significant), one of 27.
inline constexpr std::size_t SIGNATURES = 27;
// The ways a stack's three column sets spread their values over a band's
// three rows: an order of each column's three values, 6^3.
inline constexpr std::size_t STACK_ROW_SPLITS = 216;

// A board's values, row by row, 0 for an open cell.
using Clues = std::array<std::uint8_t, CELLS>;
// The sets of values of a band's nine columns (value v: bit v - 1).
using ColumnSets = std::array<std::uint16_t, SIDE>;

// Whether the board's two lower bands hold no clue.
inline bool lower_bands_empty(const Clues& board) {
    for (std::size_t cell = BAND_CELLS; cell < CELLS; ++cell) {
        if (board[cell] != 0) {
            return false;
        }
    }
    return true;
}

constexpr std::uint16_t value_bit(std::uint8_t value) {
    return static_cast<std::uint16_t>(1U << (value - 1));
}

// How many values a set holds, by a table of the 512 sets: the programs are
// built for every x86-64, where std::popcount is a call into the runtime,
// and the band search asks it at every node.
struct ValueCounts {
    std::array<std::uint8_t, 512> of{};
    constexpr ValueCounts() {
        for (std::size_t m = 1; m < of.size(); ++m) {
            of[m] = static_cast<std::uint8_t>(of[m >> 1] + (m & 1));
        }
    }
};
inline constexpr ValueCounts VALUE_COUNTS{};
constexpr int count_values(std::uint16_t set) {
    return VALUE_COUNTS.of[set & ALL_VALUES];
}

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_GRID_H
