#include "plain_count.h"

#include "backtrack.h"
#include "owned_board.h"
#include "units.h"

namespace sudoku::counting {

namespace {

struct PastBound {};

// Counts completions and steps; past the bound the search is left by the
// one exception (the board is a scratch copy, dropped with it).
struct BoundedProbe {
    std::int64_t steps_at_most;
    PlainCount counted;
    void on_step() {
        if (++counted.steps > steps_at_most) {
            throw PastBound{};
        }
    }
    void on_solution(SudokuBoard&) { ++counted.completions; }
};

}  // namespace

std::optional<PlainCount> plain_count(const std::array<std::int32_t, 81>& cells,
                                      std::int64_t steps_at_most) {
    Units units;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] != 0 && !units.place(i, static_cast<std::uint8_t>(cells[i]))) {
            return PlainCount{};
        }
    }
    OwnedBoard owned;
    owned.take(cells);
    const std::optional<CellPosition> first = first_open_cell(owned.board);
    if (!first) {
        return PlainCount{1, 0};
    }
    BoundedProbe probe{steps_at_most, {}};
    try {
        depth_first<9>(owned.board, first->row, first->col, probe);
    } catch (const PastBound&) {
        return std::nullopt;
    }
    return probe.counted;
}

}  // namespace sudoku::counting
