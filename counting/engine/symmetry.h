// The symmetry of a band boundary: the ways to reorder a band's columns
// (keeping its stacks) and rename the values that leave the count on the
// other side of the boundary as it is, and the canonical form of a column
// state under them, so that states one of them maps onto another share
// one table entry.
//
// The bands below a boundary hold their clues. Reorder the columns by an
// order o, the rows of those bands (within each, and the bands themselves
// when there are two), and rename the values by r: when that maps the
// clues below onto themselves, it maps the completions below a column state
// K one to one onto those below (o, r)K, so both have the same count. The
// pairs (o, r) that do so are this boundary's symmetry: r is fixed on the
// values the clues below use (by o and the row order), and free on the
// others, which no clue below names.
//
// A state's canonical form is the least of its images, each image made by
// its order and its fixed renaming, then its free values renamed in the
// order of where they lie (their signatures, sorted): the same for every
// state of one orbit of the symmetry, or of a part of it (a canonical form
// under fewer symmetries is coarser, never wrong: it only shares less).
#ifndef SUDOKU_ENGINE_SYMMETRY_H
#define SUDOKU_ENGINE_SYMMETRY_H

#include <array>
#include <cstdint>
#include <vector>

#include "grid.h"

namespace sudoku::engine {

// The column that column c goes to under column order o (0 to 1295): its
// stack s to ORDERS_3[o / 216][s], its place within the stack j to
// ORDERS_3[o / 36 % 6 (s = 0), o / 6 % 6 (s = 1), o % 6 (s = 2)][j].
std::size_t ordered_column(std::size_t order, std::size_t column);

class Symmetry {
public:
    // The symmetry at the boundary above band `from_band` (1 or 2) of a
    // board in its layout: the clues of bands from_band to 2 kept.
    // `at_most`: past this many column orders kept, only the order that
    // keeps every column is (with the free renaming); 0: all.
    static Symmetry below(const Clues& board, std::size_t from_band, std::size_t at_most = 0);
    // The symmetry at the first boundary as a count goes by it: every
    // order and renaming where the lower bands hold no clue, else
    // below(board, 1) cut past FIRST_ORDERS_AT_MOST orders (its canonical
    // form is taken once for each quick image of a state, and costs a few
    // nanoseconds an order). Its canonical forms are the first band's
    // states, and tell a count's shards (first_band.h).
    static Symmetry first_boundary(const Clues& board);
    static constexpr std::size_t FIRST_ORDERS_AT_MOST = 2048;
    // Every order and every renaming: a boundary with no clue below.
    static Symmetry everything();
    // The free renaming alone, of the values no clue below uses.
    static Symmetry renaming(const Clues& board, std::size_t from_band);
    // None: every state its own canonical form.
    static Symmetry none();

    // The key (column_state.h) of the canonical form of a state, its
    // column sets a partition in each stack.
    std::uint64_t canonical(const ColumnSets& sets) const;
    // The key of a quick image of a state under the symmetry (not its
    // canonical form): the same for fewer states than the canonical form
    // joins, but met far more often, so that a table of canonical forms by
    // quick image makes few of them. With every order and renaming: the
    // values renamed by the first stack, then the columns and stacks put in
    // order; else its free values renamed as they lie.
    std::uint64_t quick(const ColumnSets& sets) const;

    // Its size: the column orders kept (with their fixed renamings) and the
    // values renamed freely.
    std::size_t orders() const { return elements_.size(); }
    std::uint16_t free_values() const { return free_; }
    // Whether it maps no state but onto itself: nothing to reduce.
    bool is_trivial() const;

private:
    struct Element {
        std::uint16_t order;
        std::array<std::uint8_t, SIDE> renaming;  // value index to value index; NONE: free
    };
    static constexpr std::uint8_t NONE = 0xff;
    // The least image by the first `elements` elements.
    std::uint64_t least_image(const ColumnSets& sets, std::size_t elements) const;
    std::vector<Element> elements_;
    std::uint16_t free_ = 0;  // the free values, as bits
    bool everything_ = false;
};

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_SYMMETRY_H
