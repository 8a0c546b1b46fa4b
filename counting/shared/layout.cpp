/*
 * Rearranges a 9x9 board by whole bands with an optional transpose, and picks the arrangement from
 * clue counts alone, as one number that choose_layout builds and apply_layout decodes.
 */
#include "layout.h"

#include <cstddef>

namespace sudoku::counting {

// out must not overlap cells, which is still being read while out is filled.
void apply_layout(const std::int32_t* cells, std::int32_t layout, std::int32_t* out) {
    const auto& order = BAND_ORDERS[static_cast<std::size_t>(layout % 6)];
    for (std::int32_t r = 0; r < 9; ++r) {
        // Layout 8 is transposed with order {1, 0, 2}: row 4 of the result takes band 0, so from =
        // 0 * 3 + 1 and it is column 1 of the board.
        const std::int32_t from = order[static_cast<std::size_t>(r / 3)] * 3 + r % 3;
        for (std::int32_t c = 0; c < 9; ++c) {
            out[r * 9 + c] = layout >= 6 ? cells[c * 9 + from] : cells[from * 9 + c];
        }
    }
}

std::int32_t choose_layout(const std::int32_t* cells) {
    std::int32_t best = 0;
    std::array<std::int32_t, 2> best_score = {-1, -1};
    for (std::int32_t transpose = 0; transpose < 2; ++transpose) {
        std::array<std::int32_t, 3> clues{};
        for (std::int32_t i = 0; i < 81; ++i) {
            if (cells[i] != 0) {
                clues[static_cast<std::size_t>((transpose == 0 ? i / 9 : i % 9) / 3)] += 1;
            }
        }
        for (std::int32_t order = 0; order < 6; ++order) {
            const auto& o = BAND_ORDERS[static_cast<std::size_t>(order)];
            const std::int32_t first = clues[static_cast<std::size_t>(o[0])];
            const std::int32_t second = clues[static_cast<std::size_t>(o[1])];
            const std::int32_t third = clues[static_cast<std::size_t>(o[2])];
            if (first < second || second < third) {
                continue;  // the most clues first, the emptiest last
            }
            // The third count follows from these two, as the total is fixed. The strict comparison
            // below keeps the earliest layout on a tie.
            const std::array<std::int32_t, 2> score = {first, second};
            if (score > best_score) {
                best_score = score;
                best = transpose * 6 + order;
            }
        }
    }
    return best;
}

}  // namespace sudoku::counting
