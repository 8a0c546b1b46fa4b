// The layout the engine counts a board in, chosen by its measured cost.
//
// A board can be counted in any of its 12 layouts (layout.h), and the work
// differs by orders of magnitude between them: the first band's states
// times the middle band's search below each. For each layout, the first
// band is gathered (when its fillings, by random descents, are few) or its
// states guessed from its fillings, and the middle band searched below a
// few of them, each search given up past a bound; the least cost wins (on
// a tie, the layout of clue counts, then the first). The measure is in
// nodes, not seconds, so that every machine chooses the same layout for
// the same board: the split of a count and its check parts depend on it.
#ifndef SUDOKU_ENGINE_LAYOUT_CHOICE_H
#define SUDOKU_ENGINE_LAYOUT_CHOICE_H

#include <cstdint>

namespace sudoku::engine {

// The layout of least measured cost for the 81 values of `cells` (a board
// whose clues repeat in no unit). A board whose lower bands are empty in
// the layout of clue counts (counting::choose_layout) keeps that one, as
// does a board whose count there is small.
std::int32_t choose_layout_by_cost(const std::int32_t* cells);

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_LAYOUT_CHOICE_H
