// A board's layouts (counting/shared/layout.h), in-process: each of the 12
// is the turn it names (the board transposed or not, then its bands
// reordered), a bijection of the 81 cells that layout_source tells and
// apply_layout follows, layout 0 the board as it is; and choose_layout's
// choice, the band with the most clues first and the emptiest last, rows
// before columns and the first order of BAND_ORDERS where clue counts tie.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "test_support.h"

namespace {

using sudoku::counting::apply_layout;
using sudoku::counting::choose_layout;
using sudoku::counting::layout_source;
using sudoku::counting::LAYOUTS;

constexpr std::int32_t SIDE = 9;
constexpr std::int32_t CELLS = SIDE * SIDE;

using Grid = std::array<std::int32_t, CELLS>;

// Layout by layout, written out as the header says it: transposed from 6
// on, and the board's band (or, transposed, stack) that each band of the
// result is.
struct Turn {
    std::int32_t layout;
    bool transposed;
    std::array<std::int32_t, 3> bands;
};

const std::array<Turn, LAYOUTS> TURNS = {{{0, false, {0, 1, 2}},
                                          {1, false, {0, 2, 1}},
                                          {2, false, {1, 0, 2}},
                                          {3, false, {1, 2, 0}},
                                          {4, false, {2, 0, 1}},
                                          {5, false, {2, 1, 0}},
                                          {6, true, {0, 1, 2}},
                                          {7, true, {0, 2, 1}},
                                          {8, true, {1, 0, 2}},
                                          {9, true, {1, 2, 0}},
                                          {10, true, {2, 0, 1}},
                                          {11, true, {2, 1, 0}}}};

// The board of cell numbers (cell i holds i) turned by hand: transposed
// first where the turn says, then its bands of three rows copied in the
// turn's order.
Grid turned_by_hand(const Turn& turn) {
    Grid board{};
    for (std::int32_t i = 0; i < CELLS; ++i) {
        board[static_cast<std::size_t>(i)] = i;
    }
    if (turn.transposed) {
        Grid transposed{};
        for (std::int32_t row = 0; row < SIDE; ++row) {
            for (std::int32_t col = 0; col < SIDE; ++col) {
                transposed[static_cast<std::size_t>(col * SIDE + row)] =
                    board[static_cast<std::size_t>(row * SIDE + col)];
            }
        }
        board = transposed;
    }
    Grid turned{};
    for (std::size_t band = 0; band < 3; ++band) {
        const auto from = board.begin() + turn.bands[band] * 3 * SIDE;
        std::copy(from, from + 3 * SIDE, turned.begin() + static_cast<std::ptrdiff_t>(band) * 27);
    }
    return turned;
}

// Every layout is the turn it names: the cell that layout_source names for
// each cell of the result is the one the turn by hand puts there.
TEST(Layout, EachLayoutIsTheTurnItNames) {
    for (const Turn& turn : TURNS) {
        const Grid want = turned_by_hand(turn);
        for (std::int32_t turned = 0; turned < CELLS; ++turned) {
            EXPECT_EQ(layout_source(turn.layout, turned), want[static_cast<std::size_t>(turned)])
                << "layout " << turn.layout << ", cell " << turned;
        }
    }
}

// Each layout takes every cell of the board exactly once, and layout 0
// takes each where it is.
TEST(Layout, EachLayoutIsABijectionAndLayoutZeroTheIdentity) {
    for (std::int32_t layout = 0; layout < LAYOUTS; ++layout) {
        std::array<std::int32_t, CELLS> taken{};
        for (std::int32_t turned = 0; turned < CELLS; ++turned) {
            const std::int32_t source = layout_source(layout, turned);
            ASSERT_GE(source, 0) << "layout " << layout << ", cell " << turned;
            ASSERT_LT(source, CELLS) << "layout " << layout << ", cell " << turned;
            taken[static_cast<std::size_t>(source)] += 1;
            if (layout == 0) {
                EXPECT_EQ(source, turned) << "layout 0 moves cell " << turned;
            }
        }
        for (std::int32_t cell = 0; cell < CELLS; ++cell) {
            EXPECT_EQ(taken[static_cast<std::size_t>(cell)], 1)
                << "layout " << layout << " takes cell " << cell << " so many times";
        }
    }
}

// apply_layout writes cell i of the result from the board's cell
// layout_source(L, i), every one of the 81 and nothing past them; layout 0
// gives the board back.
TEST(Layout, ApplyLayoutTakesEachCellFromItsSource) {
    std::array<std::int32_t, CELLS> cells{};
    for (std::int32_t i = 0; i < CELLS; ++i) {
        cells[static_cast<std::size_t>(i)] = 1000 + i;  // each value tells its cell
    }
    constexpr std::int32_t UNWRITTEN = -1;
    for (std::int32_t layout = 0; layout < LAYOUTS; ++layout) {
        // (One more cell than a board: a write past the 81st shows there.)
        std::vector<std::int32_t> out(CELLS + 1, UNWRITTEN);
        apply_layout(cells.data(), layout, out.data());
        for (std::int32_t i = 0; i < CELLS; ++i) {
            EXPECT_EQ(out[static_cast<std::size_t>(i)],
                      cells[static_cast<std::size_t>(layout_source(layout, i))])
                << "layout " << layout << ", cell " << i;
        }
        EXPECT_EQ(out[CELLS], UNWRITTEN) << "layout " << layout << " writes past the board";
        if (layout == 0) {
            EXPECT_TRUE(std::equal(cells.begin(), cells.end(), out.begin()));
        }
    }
}

// A board for choose_layout: clues ('#') where a pattern says, taken from
// one full grid, so that no clue repeats.
const std::vector<std::string> GRID = {"534678912", "672195348", "198342567",
                                       "859761423", "426853791", "713924856",
                                       "961537284", "287419635", "345286179"};

std::array<std::int32_t, CELLS> clues_at(const std::vector<std::string>& pattern) {
    std::array<std::int32_t, CELLS> cells{};
    for (std::size_t row = 0; row < pattern.size(); ++row) {
        for (std::size_t col = 0; col < static_cast<std::size_t>(SIDE); ++col) {
            if (pattern[row][col] == '#') {
                cells[row * SIDE + col] = GRID[row][col] - '0';
            }
        }
    }
    return cells;
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> pattern;  // nine rows; '#' a clue
    std::int32_t layout;
};
SUDOKU_TEST_CASE_NAME(ChoiceCase)

class LayoutChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LayoutChoice, MostCluesFirstRowsBeforeColumnsFirstOrderOnATie) {
    const ChoiceCase& c = GetParam();
    ASSERT_EQ(c.pattern.size(), static_cast<std::size_t>(SIDE));
    EXPECT_EQ(choose_layout(clues_at(c.pattern).data()), c.layout);
}

// Each row names the clues of its bands (rows 0-2, 3-5, 6-8) and of its
// stacks (columns 0-2, 3-5, 6-8); a layout scores its first band's clues,
// then its second's.
INSTANTIATE_TEST_SUITE_P(
    Ties, LayoutChoice,
    ::testing::Values(
        // Bands 0 0 0, stacks 0 0 0: every order of both ties.
        ChoiceCase{"NoClue",
                   {".........", ".........", ".........", ".........", ".........", ".........",
                    ".........", ".........", "........."},
                   0},
        // Bands 27 27 27, stacks 27 27 27.
        ChoiceCase{"FullGrid",
                   {"#########", "#########", "#########", "#########", "#########", "#########",
                    "#########", "#########", "#########"},
                   0},
        // Bands 2 1 0, stacks 2 1 0: rows and columns tie.
        ChoiceCase{"RowsAndColumnsTie",
                   {"#........", "...#.....", ".........", "#........", ".........", ".........",
                    ".........", ".........", "........."},
                   0},
        // Bands 2 2 0 (orders 0 1 2 and 1 0 2), stacks 2 1 1.
        ChoiceCase{"FirstTwoBandsTie",
                   {"#........", "...#.....", ".........", ".#.......", "......#..", ".........",
                    ".........", ".........", "........."},
                   0},
        // Bands 0 2 2 (orders 1 2 0 and 2 1 0), stacks 2 1 1.
        ChoiceCase{"LastTwoBandsTie",
                   {".........", ".........", ".........", "#........", "...#.....", ".........",
                    ".#.......", "......#..", "........."},
                   3},
        // Bands 2 0 2 (orders 0 2 1 and 2 0 1), stacks 2 1 1.
        ChoiceCase{"OuterBandsTie",
                   {"#........", "...#.....", ".........", ".........", ".........", ".........",
                    ".#.......", "......#..", "........."},
                   1},
        // Bands 3 3 0 (orders 0 1 2 and 1 0 2), stacks 2 2 2: the first
        // two of each tie, and the rows' first two have more.
        ChoiceCase{"RowsBeforeTiedColumns",
                   {"#........", "...#.....", "......#..", ".#.......", "....#....", ".......#.",
                    ".........", ".........", "........."},
                   0},
        // Bands 1 1 1, stacks 3 0 0: the columns' first band has more.
        ChoiceCase{"ColumnsByTheFirstBand",
                   {"#........", ".........", ".........", ".#.......", ".........", ".........",
                    "..#......", ".........", "........."},
                   6},
        // Bands 2 1 1, stacks 2 2 0 (orders 0 1 2 and 1 0 2): the first
        // bands tie, the columns' second has more.
        ChoiceCase{"ColumnsByTheSecondBand",
                   {"#........", "...#.....", ".........", ".#.......", ".........", ".........",
                    "....#....", ".........", "........."},
                   6},
        // Bands 3 2 2, stacks 1 3 3 (orders 1 2 0 and 2 1 0).
        ChoiceCase{"ColumnsWithTheirLastTwoTied",
                   {"#........", "...#.....", "......#..", "....#....", ".......#.", ".........",
                    ".....#...", "........#", "........."},
                   9},
        // Bands 1 3 2, stacks 2 2 2: no tie among the rows' orders; only
        // 1 2 0 puts the most first and the fewest last.
        ChoiceCase{"MostCluesInTheMiddleBand",
                   {"#........", ".........", ".........", "...#.....", "......#..", ".#.......",
                    "....#....", ".......#.", "........."},
                   3},
        // Bands 1 2 3, stacks 2 2 2: only the last order, 2 1 0.
        ChoiceCase{"MostCluesInTheLastBand",
                   {"#........", ".........", ".........", "...#.....", "......#..", ".........",
                    ".#.......", "....#....", ".......#."},
                   5},
        // Bands 0 0 1, stacks 0 0 1, the clue in the board's last cell:
        // 2 0 1 and 2 1 0 tie.
        ChoiceCase{"OneClueInTheLastCell",
                   {".........", ".........", ".........", ".........", ".........", ".........",
                    ".........", ".........", "........#"},
                   4},
        // Bands 3 1 2, stacks 2 2 2: only 0 2 1.
        ChoiceCase{"FewestInTheMiddleBand",
                   {"#........", "...#.....", "......#..", ".#.......", ".........", ".........",
                    "....#....", ".......#.", "........."},
                   1}),
    sudoku_test::case_name);

}  // namespace
