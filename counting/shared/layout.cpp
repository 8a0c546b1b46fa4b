/*
 * Picks one of twelve layouts for a board by its clue counts and rearranges the cells to match. A
 * layout number is transpose * 6 + order; choose_layout builds it and layout_source takes it
 * apart, so the two must agree.
 */
#include "layout.h"

#include <cstddef>

namespace sudoku::counting {

std::int32_t layout_source(std::int32_t layout, std::int32_t turned) {
    const auto& order = BAND_ORDERS[static_cast<std::size_t>(layout % 6)];
    const std::int32_t r = turned / 9;
    const std::int32_t c = turned % 9;
    // Layout 7 transposes with order {0, 2, 1}: cell 30 is row 3, column 3, its band 1 comes from
    // band 2, so from is 6 and the source is 3 * 9 + 6 = 33.
    const std::int32_t from = order[static_cast<std::size_t>(r / 3)] * 3 + r % 3;
    return layout >= 6 ? c * 9 + from : from * 9 + c;
}

// `out` must not overlap `cells`, which are still read after the first values are written.
void apply_layout(const std::int32_t* cells, std::int32_t layout, std::int32_t* out) {
    for (std::int32_t i = 0; i < 81; ++i) {
        out[i] = cells[layout_source(layout, i)];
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
            // Two counts are enough, since the third follows from the total. Clues of 5, 9 and 7
            // pass only with order {1, 2, 0}, scoring {9, 7}.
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
