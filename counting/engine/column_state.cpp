// The column state of a band boundary: see column_state.h.
#include "column_state.h"

#include <bit>
#include <cassert>
#include <utility>

namespace sudoku::engine {

// The four steps run in this order because each reads what the earlier ones filled: triples, the
// triples left beside each, whole stacks, then the stacks that fit. Masks are tried in rising
// order, so ranks rise with the mask's value.
StackTables::StackTables() {
    std::size_t n = 0;
    for (std::uint16_t m = 0; m < 512; ++m) {
        if (std::popcount(m) == 3) {
            triple_rank[m] = static_cast<std::uint8_t>(n);
            triple[n++] = m;
        }
    }
    assert(n == TRIPLES);
    for (std::size_t r = 0; r < TRIPLES; ++r) {
        std::size_t k = 0;
        for (std::uint16_t m = 0; m < 512; ++m) {
            // Masks that overlap triple r keep rest_rank 0, the same as a real rank 0, so a lookup
            // is only meaningful for disjoint triples.
            if (std::popcount(m) == 3 && (m & triple[r]) == 0) {
                rest_rank[r][m] = static_cast<std::uint8_t>(k);
                rest[r][k++] = m;
            }
        }
        assert(k == TRIPLES_OF_SIX);
    }
    for (std::size_t s = 0; s < STACK_TRIPLES; ++s) {
        // The inverse of stack_rank: s = 45 gives triple 45 / 20 = 2 and, of those disjoint from
        // it, number 45 % 20 = 5.
        const std::uint16_t a = triple[s / TRIPLES_OF_SIX];
        const std::uint16_t b = rest[s / TRIPLES_OF_SIX][s % TRIPLES_OF_SIX];
        stack[s] = {a, b, static_cast<std::uint16_t>(ALL_VALUES & ~(a | b))};
    }
    for (std::size_t s = 0; s < STACK_TRIPLES; ++s) {
        std::size_t k = 0;
        for (std::size_t t = 0; t < STACK_TRIPLES; ++t) {
            // If t's first column takes k values from s's second, the other columns' splits are
            // forced, leaving C(3,k)^3 choices: 1 + 27 + 27 + 1 = 56.
            if ((stack[s][0] & stack[t][0]) == 0 && (stack[s][1] & stack[t][1]) == 0 &&
                (stack[s][2] & stack[t][2]) == 0) {
                assert(k < STACK_FITS);
                fits[s][k++] = static_cast<std::uint16_t>(t);
                fits_bits[s][t / 64] |= std::uint64_t{1} << (t % 64);
            }
        }
        assert(k == STACK_FITS);
    }
}

const StackTables& stack_tables() {
    // Built on the first call; the language makes that initialisation safe when threads race to
    // it, and the tables are const afterwards.
    static const StackTables tables;
    return tables;
}

std::uint16_t stack_rank(std::uint16_t a, std::uint16_t b, [[maybe_unused]] std::uint16_t c) {
    const StackTables& t = stack_tables();
    assert(std::popcount(a) == 3 && std::popcount(b) == 3 && (a | b | c) == ALL_VALUES &&
           (a & b) == 0 && (a & c) == 0);
    // c follows from a and b, so only the assert reads it. Masks 7, 56, 448 rank 0; 448, 56, 7
    // rank 83 * 20 + 19 = 1679.
    const std::uint8_t r = t.triple_rank[a];
    return static_cast<std::uint16_t>(r * TRIPLES_OF_SIX + t.rest_rank[r][b]);
}

std::uint64_t key_of_stacks(std::uint16_t s0, std::uint16_t s1, std::uint16_t s2) {
    // Widened before multiplying, as 1680^3 = 4741632000 exceeds 32 bits.
    return (std::uint64_t{s0} * STACK_TRIPLES + s1) * STACK_TRIPLES + s2;
}

std::uint64_t key_of(const ColumnSets& sets) {
    return key_of_stacks(stack_rank(sets[0], sets[1], sets[2]),
                         stack_rank(sets[3], sets[4], sets[5]),
                         stack_rank(sets[6], sets[7], sets[8]));
}

std::array<std::uint16_t, BANDS> stacks_of(std::uint64_t key) {
    assert(key < COLUMN_KEYS);
    return {static_cast<std::uint16_t>(key / (STACK_TRIPLES * STACK_TRIPLES)),
            static_cast<std::uint16_t>(key / STACK_TRIPLES % STACK_TRIPLES),
            static_cast<std::uint16_t>(key % STACK_TRIPLES)};
}

ColumnSets sets_of(std::uint64_t key) {
    const StackTables& t = stack_tables();
    const std::array<std::uint16_t, BANDS> stacks = stacks_of(key);
    ColumnSets sets{};
    for (std::size_t s = 0; s < BANDS; ++s) {
        for (std::size_t c = 0; c < BAND_ROWS; ++c) {
            sets[BAND_ROWS * s + c] = t.stack[stacks[s]][c];
        }
    }
    return sets;
}

namespace {

// Three values in order, in place.
template <class T>
void order3(T& a, T& b, T& c) {
    // The first two steps bring the largest to c, the third orders the rest: 3 2 1, 2 3 1, 2 1 3,
    // 1 2 3.
    if (a > b) {
        std::swap(a, b);
    }
    if (b > c) {
        std::swap(b, c);
    }
    if (a > b) {
        std::swap(a, b);
    }
}

}  // namespace

std::uint64_t ordered_key(ColumnSets sets) {
    std::array<std::uint16_t, BANDS> stacks{};
    for (std::size_t s = 0; s < BANDS; ++s) {
        std::uint16_t* c = &sets[BAND_ROWS * s];
        // Columns are ordered before ranking, since a stack's rank depends on their order; up to
        // 6^3 * 6 = 1296 states then share one key.
        order3(c[0], c[1], c[2]);
        stacks[s] = stack_rank(c[0], c[1], c[2]);
    }
    order3(stacks[0], stacks[1], stacks[2]);
    return key_of_stacks(stacks[0], stacks[1], stacks[2]);
}

}  // namespace sudoku::engine
