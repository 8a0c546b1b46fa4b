// The band search's geometry: see band_search.h.
#include "band_search.h"

namespace sudoku::engine {

// Each cell has exactly 20 peers (8 in its row, 8 in its column, 4 more in its box), which fills
// its array.
Peers::Peers() {
    const counting::CellUnits& u = counting::CELL_UNITS;
    for (std::size_t i = 0; i < CELLS; ++i) {
        std::size_t n = 0;
        for (std::size_t j = 0; j < CELLS; ++j) {
            if (j != i && (u.row[j] == u.row[i] || u.col[j] == u.col[i] || u.box[j] == u.box[i])) {
                of[i][n++] = static_cast<std::uint8_t>(j);
            }
        }
    }
}

// Built on the first call; C++ lets one thread build it while others wait.
const Peers& peers() {
    static const Peers all;
    return all;
}

}  // namespace sudoku::engine
