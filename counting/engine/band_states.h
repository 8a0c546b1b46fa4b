// How many column states the first band of a board has, as the engine
// fills it in a layout: what a split into shards of those states (a
// CountPart each, engine.h) needs to know before it cuts. A board whose
// first band has few states cannot be cut into many shards of it; the
// splitter cuts such a board by its cells instead.
#ifndef SUDOKU_ENGINE_BAND_STATES_H
#define SUDOKU_ENGINE_BAND_STATES_H

#include <chrono>
#include <cstdint>
#include <optional>

namespace sudoku::engine {

// The first band's column states, in their canonical forms under the
// first boundary's symmetry (the unit a CountPart is told by), of `cells`
// (81 values, row by row, a board whose clues repeat nowhere) turned into
// `layout` (0 to 11), counted up to `at_most`: the number, or `at_most`
// when there are that many or more. Nothing when `deadline` (steady clock)
// comes first. One thread; its table some 192 bytes a state of `at_most`
// (untouched until used).
std::optional<std::uint64_t> first_band_states(const std::int32_t* cells, std::int32_t layout,
                                               std::uint64_t at_most,
                                               std::chrono::steady_clock::time_point deadline);

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_BAND_STATES_H
