// A lower band's fillings counted once, by the column state they make:
// the middle band's, indexed by the state of its first stack so that the
// ones that fit a first band's state are found without a search, and the
// last band's, so that the ways below two full bands are a lookup.
//
// Below a first band whose stacks are a0 a1 a2, a middle band's state
// b0 b1 b2 fits when each b_s fits under a_s (STACK_FITS of the 1680 do):
// the entries of each of the 56 b0 that fit a0 are read in a row, and those
// whose b1 and b2 fit too are the middle fillings below the state, each
// with the last band's count of the sets the columns then lack.
//
// Either is made only when the band's fillings are few enough: a search
// of at most a bound of nodes, and a table within its share of memory.
#ifndef SUDOKU_ENGINE_BAND_TABLE_H
#define SUDOKU_ENGINE_BAND_TABLE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "band_search.h"
#include "column_state.h"
#include "count_table.h"
#include "grid.h"

namespace sudoku::engine {

// Which clues rule a lower band's fillings out: the lower bands' alone,
// when the first band's states are canonical forms under the symmetry of
// the lower clues (which need not hold the first band's own clues where
// the board has them); or every clue, when they are the first band's own
// column sets.
enum class Ruled { by_lower_clues, by_every_clue };

// The fillings of band `band` (1 or 2) of `board` (the clues of `ruled`
// placed, so that a value they hold in a column is never tried there), by
// key, counted in a table sized for `fillings_about` fillings: nothing when
// the search takes more than `nodes_at_most` nodes, the table fills, or
// the count is stopped.
using BandFillings = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
std::optional<BandFillings> band_fillings(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, double fillings_about,
                                          Stop& stop);

// The size of a lower band's search (as band_fillings makes it), by random
// descents (Knuth's estimator): its fillings and its nodes, on average over
// `probes` descents of a fixed seed.
struct BandSize {
    double fillings = 0;
    double nodes = 0;
};
BandSize estimate_band(const Clues& board, std::size_t band, Ruled ruled, std::size_t probes);

// The last band's fillings by their key.
class LastTable {
public:
    // From the fillings (band_fillings of band 2); std::bad_alloc when
    // there is no memory for it.
    explicit LastTable(const BandFillings& fillings);
    std::uint64_t ways(std::uint64_t key) const {
        const std::uint64_t* known = table_.find(key);
        return known != nullptr ? *known : 0;
    }
    std::size_t bytes() const { return table_.bytes(); }

private:
    CountTable table_;
};

// The middle band's fillings by key, indexed by their first stack.
class MiddleIndex {
public:
    explicit MiddleIndex(const BandFillings& fillings);

    // The completions below a first band of state `top` (its key), with
    // the last band's counts from `last` (any callable of a lacking state's
    // key). `scanned` is raised by the entries read.
    template <class Last>
    std::uint64_t below(std::uint64_t top, const Last& last, std::uint64_t& scanned) const;

    std::size_t states() const { return entries_.size(); }
    std::size_t bytes() const {
        return entries_.size() * sizeof(Entry) + starts_.size() * sizeof(std::uint32_t);
    }

private:
    struct Entry {
        std::uint16_t second;  // the second and third stacks' ranks
        std::uint16_t third;
        std::uint32_t fillings;
    };
    std::vector<Entry> entries_;        // by first stack, then second, then third
    std::vector<std::uint32_t> starts_;  // of each first stack's entries, and the end
};

template <class Last>
std::uint64_t MiddleIndex::below(std::uint64_t top, const Last& last,
                                 std::uint64_t& scanned) const {
    const StackTables& t = stack_tables();
    const std::array<std::uint16_t, BANDS> a = stacks_of(top);
    const auto& top0 = t.stack[a[0]];
    const auto& top1 = t.stack[a[1]];
    const auto& top2 = t.stack[a[2]];
    std::uint64_t sum = 0;
    for (const std::uint16_t b0 : t.fits[a[0]]) {
        const std::uint32_t end = starts_[b0 + 1];
        std::uint32_t i = starts_[b0];
        if (i == end) {
            continue;
        }
        const auto& mid0 = t.stack[b0];
        const std::uint16_t lack0 = stack_rank(
            static_cast<std::uint16_t>(ALL_VALUES & ~(top0[0] | mid0[0])),
            static_cast<std::uint16_t>(ALL_VALUES & ~(top0[1] | mid0[1])),
            static_cast<std::uint16_t>(ALL_VALUES & ~(top0[2] | mid0[2])));
        scanned += end - i;
        for (; i < end; ++i) {
            const Entry& e = entries_[i];
            if (!fits_below(a[1], e.second) || !fits_below(a[2], e.third)) {
                continue;
            }
            const auto& mid1 = t.stack[e.second];
            const auto& mid2 = t.stack[e.third];
            const std::uint16_t lack1 = stack_rank(
                static_cast<std::uint16_t>(ALL_VALUES & ~(top1[0] | mid1[0])),
                static_cast<std::uint16_t>(ALL_VALUES & ~(top1[1] | mid1[1])),
                static_cast<std::uint16_t>(ALL_VALUES & ~(top1[2] | mid1[2])));
            const std::uint16_t lack2 = stack_rank(
                static_cast<std::uint16_t>(ALL_VALUES & ~(top2[0] | mid2[0])),
                static_cast<std::uint16_t>(ALL_VALUES & ~(top2[1] | mid2[1])),
                static_cast<std::uint16_t>(ALL_VALUES & ~(top2[2] | mid2[2])));
            sum += e.fillings * last(key_of_stacks(lack0, lack1, lack2));
        }
    }
    return sum;
}

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_BAND_TABLE_H
