// The first band's states counted: see band_states.h.
#include "band_states.h"

#include <algorithm>
#include <array>

#include "first_band.h"
#include "layout.h"
#include "symmetry.h"

namespace sudoku::engine {

namespace {

// The gathering's table takes half the bytes it is given, 24 bytes a slot
// in a power of two of slots, and is full at seven tenths of them
// (count_table.h): given this many bytes a state, it holds more states
// than it is asked for, so that a full table means at least `at_most`.
constexpr std::uint64_t BYTES_A_STATE = 192;

}  // namespace

std::optional<std::uint64_t> first_band_states(const std::int32_t* cells, std::int32_t layout,
                                               std::uint64_t at_most,
                                               std::chrono::steady_clock::time_point deadline) {
    std::array<std::int32_t, CELLS> turned{};
    counting::apply_layout(cells, layout, turned.data());
    Clues board{};
    for (std::size_t i = 0; i < CELLS; ++i) {
        board[i] = static_cast<std::uint8_t>(turned[i]);
    }
    Stop stop;
    stop.reset(deadline);
    bool full = false;
    const std::optional<Gathered> gathered =
        gather_first_band(board, Symmetry::first_boundary(board), StatePart{}, 1,
                          static_cast<std::size_t>(at_most * BYTES_A_STATE), stop, {}, full);
    if (full) {
        return at_most;
    }
    if (!gathered) {
        return std::nullopt;
    }
    return std::min<std::uint64_t>(gathered->states.size(), at_most);
}

}  // namespace sudoku::engine
