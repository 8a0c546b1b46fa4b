// The first band gathered: each of its fillings (under the board's clues)
// by the column state it leaves, in its canonical form under the symmetry
// of the clues below (symmetry.h), with how many fillings have it.
//
// The values that no clue of the board uses are interchangeable, whatever
// the bands below hold: of those not yet in the band, only the least is
// tried, so each filling stands for |unused|! of them (a full band holds
// every value, so the renamings act freely on its fillings; the cell order
// of the search is the same under any of them).
//
// The band is searched in parts (a prefix of its first cells each), so
// that threads take them in turn; each thread gathers into its own table,
// and the tables are added up.
#ifndef SUDOKU_ENGINE_FIRST_BAND_H
#define SUDOKU_ENGINE_FIRST_BAND_H

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "band_search.h"
#include "grid.h"
#include "symmetry.h"

namespace sudoku::engine {

// The values no clue of the board uses.
std::uint16_t unused_values(const Clues& board);

// A state of the first band: its canonical key and its fillings.
struct TopState {
    std::uint64_t key;
    std::uint64_t fillings;
};

struct Gathered {
    std::vector<TopState> states;  // by key
    std::uint64_t fillings = 0;    // searched (each standing for `renamings`)
    std::uint64_t renamings = 1;   // |unused|!
};

// Which fillings are gathered: those whose column state's canonical form
// under `by` (the first boundary's symmetry, Symmetry::first_boundary; or
// where that is null, the state itself) hashes to `part` modulo `parts`
// (all of them with one part). So a count can be cut into parts that share
// no filling, and also no state: the parts do not count below one state
// again each. A part holds the same fillings whatever symmetry it is
// gathered under (none where the middle band's index is read: the form
// under `by` then only tells the part).
struct StatePart {
    std::uint64_t part = 0;
    std::uint64_t parts = 1;
    const Symmetry* by = nullptr;
    bool holds(std::uint64_t key) const;
};

// The first band of `board` (in its layout), the states of `part` in
// their canonical forms under `symmetry` (none, or part.by's), gathered on
// `threads` threads into tables of at most `bytes` in all:
// nothing when stopped, or when the tables are full (`full` is then set).
// The prefixes are searched in an order shuffled by a fixed seed (the
// result does not depend on it), each counted in `meter` as it ends when
// that is not null.
std::optional<Gathered> gather_first_band(const Clues& board, const Symmetry& symmetry,
                                          const StatePart& part, std::size_t threads,
                                          std::size_t bytes, Stop& stop, WorkMeter* meter,
                                          bool& full);

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_FIRST_BAND_H
