// The column state of a band boundary: the values each of the nine
// columns holds above it (or still lacks below it), the one thing the
// bands on the other side depend on. Its key, and the stacks it is made of.
//
// A full band's stack is an ordered partition of the nine values into its
// columns' triples: one of STACK_TRIPLES, ranked as (the first triple's
// rank among the 84 triples) * 20 + (the second's among the 20 triples of
// the six values left). A state's key is its three stacks' ranks in base
// STACK_TRIPLES, stack 0 the most significant: below COLUMN_KEYS < 2^33.
// The column sets that a band still lacks below two full bands are such a
// partition too, so the same key serves both boundaries.
#ifndef SUDOKU_ENGINE_COLUMN_STATE_H
#define SUDOKU_ENGINE_COLUMN_STATE_H

#include <array>
#include <cstdint>

#include "grid.h"

namespace sudoku::engine {

// The ranks of triples and of stacks, and the stacks that fit below each.
struct StackTables {
    std::array<std::uint8_t, 512> triple_rank{};  // a 3-subset's rank among the 84
    std::array<std::uint16_t, TRIPLES> triple{};  // and back
    // A triple's rank among the 20 triples disjoint from triple r.
    std::array<std::array<std::uint8_t, 512>, TRIPLES> rest_rank{};
    std::array<std::array<std::uint16_t, TRIPLES_OF_SIX>, TRIPLES> rest{};
    // stack[s]: the three column sets of stack rank s.
    std::array<std::array<std::uint16_t, BAND_ROWS>, STACK_TRIPLES> stack{};
    // fits[s]: the STACK_FITS stack ranks whose columns are disjoint from
    // stack s's, column by column (a stack of the band below it), in order;
    // fits_bits[s]: the same as bits of all STACK_TRIPLES ranks.
    std::array<std::array<std::uint16_t, STACK_FITS>, STACK_TRIPLES> fits{};
    std::array<std::array<std::uint64_t, (STACK_TRIPLES + 63) / 64>, STACK_TRIPLES> fits_bits{};

    StackTables();
};

const StackTables& stack_tables();

// The rank of the stack whose columns hold `a`, `b` and `c` (a partition).
std::uint16_t stack_rank(std::uint16_t a, std::uint16_t b, std::uint16_t c);

// The key of nine column sets whose stacks are each a partition.
std::uint64_t key_of(const ColumnSets& sets);
// The column sets of a key.
ColumnSets sets_of(std::uint64_t key);
// A key's stack ranks, stack 0 first.
std::array<std::uint16_t, BANDS> stacks_of(std::uint64_t key);
std::uint64_t key_of_stacks(std::uint16_t s0, std::uint16_t s1, std::uint16_t s2);

// Whether stack rank `below` fits under stack rank `above`.
inline bool fits_below(std::uint16_t above, std::uint16_t below) {
    return (stack_tables().fits_bits[above][below / 64] >> (below % 64) & 1) != 0;
}

// The key with each stack's columns in order and the stacks in order: the
// same count for a band with no clue, whose ways do not change when its
// columns or stacks are reordered.
std::uint64_t ordered_key(ColumnSets sets);

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_COLUMN_STATE_H
