// The bands below the first: the completions of the middle and the last
// band below a full first band, which depend only on the first band's
// column state. A thread's own counter, over tables that the threads of a
// count share.
//
// The middle band is searched (band_search.h), and at each of its fillings
// the last band's ways depend only on the column sets it still lacks: they
// are counted once for each lacking state, in its canonical form under the
// symmetry of the last band's clues (symmetry.h), and kept in the shared
// table. With no clue in either lower band, the middle band takes in each
// column a set X_j of the six values the first band left and the last band
// the rest, so the count is the sum over X of the ways to fill an empty
// band with column sets X times those with the rest: 56 choices of X a
// stack, instead of a search.
#ifndef SUDOKU_ENGINE_LOWER_BANDS_H
#define SUDOKU_ENGINE_LOWER_BANDS_H

#include <cstdint>
#include <optional>

#include "band_search.h"
#include "band_table.h"
#include "count_table.h"
#include "grid.h"
#include "symmetry.h"

namespace sudoku::engine {

// The board's lower bands as every thread counts below them.
struct LowerBoard {
    Clues board{};       // in its layout
    bool empty = false;  // no clue in either lower band
    State base;          // their clues placed, the first band OUTSIDE
    Symmetry last;       // the symmetry of the last band's clues

    explicit LowerBoard(const Clues& clues);
};

// The column sets that the last band lacks below two full bands.
ColumnSets lacking(const ColumnSets& top, const ColumnSets& middle);

// The ways to fill a band with no clue whose columns take `sets`.
std::uint64_t empty_band_ways(const ColumnSets& sets);

// The tables the threads share below the first band: the last band's ways
// as they are met (always), and, when the board's bands are small enough to
// be counted whole, the middle band's index and the last band's table.
struct LowerTables {
    SharedTable* met = nullptr;
    const MiddleIndex* middle = nullptr;
    const LastTable* last = nullptr;
};

class Lower {
public:
    Lower(const LowerBoard& board, const LowerTables& tables, Stop& stop)
        : board_(board), tables_(tables), stop_(stop) {}
    Lower(const Lower&) = delete;
    Lower& operator=(const Lower&) = delete;
    ~Lower() {
        if (tables_.met != nullptr) {
            tables_.met->tell(claims_);
        }
    }

    // The completions of the two lower bands below a first band whose
    // columns hold `top`; nothing when the count was stopped.
    std::optional<std::uint64_t> count(const ColumnSets& top);

    // The same by a search of the middle band (not by its index), given up
    // past `nodes_at_most` nodes: a probe of the search's cost.
    std::optional<std::uint64_t> by_search(const ColumnSets& top, std::uint64_t nodes_at_most);

    // The nodes of the searches it made, and the index entries it read
    // (its work).
    std::uint64_t nodes() const { return nodes_; }
    std::uint64_t scanned() const { return scanned_; }

    // Where a count below empty lower bands tells how far it has come: a
    // unit for each of the first stack's STACK_FITS choices (they cost
    // alike), so that the long counts of a few states can be watched.
    void meter_into(WorkMeter* meter) { meter_ = meter; }
    // The units a count below `top` adds to its meter.
    std::uint64_t meter_units() const { return board_.empty ? STACK_FITS : 0; }

private:
    std::optional<std::uint64_t> by_index(const ColumnSets& top);
    std::uint64_t met_ways(std::uint64_t key);
    std::optional<std::uint64_t> by_empty_bands(const ColumnSets& top);
    std::uint64_t last_ways(const ColumnSets& lack, Poller& poller, State& s);
    std::uint64_t empty_ways(const ColumnSets& sets);

    const LowerBoard& board_;
    const LowerTables& tables_;
    Stop& stop_;
    std::uint64_t nodes_ = 0;
    std::uint64_t scanned_ = 0;
    WorkMeter* meter_ = nullptr;
    SharedTable::Claims claims_;  // its new entries of the table as met
};

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_LOWER_BANDS_H
