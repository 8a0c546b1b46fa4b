// The band engine on the figures known for whole grids: k clues that share
// a row, a column or a box take k distinct values in every grid, and a
// renaming of the values maps the grids of any such k values onto those of
// any other, so that the board has
//     6670903752021072936960 / (9 * 8 * ... * (10 - k))
//   = 18383222420692992 * (9 - k)!
// completions (k = 0: all grids; k = 9 and 8: a unit fixed).
//
// Every one takes the engine of today seconds to hours (the fewer clues,
// the longer: a band of k clues has 9!/(9 - k)! times fewer fillings than an
// empty one), so they run in the optimised build only (label long). Those
// of more than ten minutes (1 and 2 clues) are built apart, as
// engine_hours_tests (SUDOKU_ENGINE_HOURS), with a time limit of their own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_boards.h"
#include "test_support.h"
#include "uint128.h"

namespace {

using sudoku_test::Cells;
using sudoku_test::UInt128;

enum class Unit { row, column, box };

// The clues of a case: the k first places of a unit, in an order that is
// not the unit's own, with values in an order that is not 1 to 9 (a box's
// first three places share no row and no column).
Cells unit_board(Unit unit, std::int32_t k) {
    constexpr std::array<std::int32_t, 9> places = {7, 2, 5, 0, 8, 3, 6, 1, 4};
    constexpr std::array<std::array<std::int32_t, 2>, 9> box_places = {
        {{0, 0}, {1, 2}, {2, 1}, {0, 1}, {1, 0}, {2, 2}, {0, 2}, {1, 1}, {2, 0}}};
    constexpr std::array<std::int32_t, 9> values = {5, 9, 2, 7, 1, 8, 4, 6, 3};
    Cells board(sudoku_test::CELLS, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(k); ++i) {
        switch (unit) {
            case Unit::row:  // the middle band's second row
                sudoku_test::at(board, 4, places[i]) = values[i];
                break;
            case Unit::column:  // the last stack's first column
                sudoku_test::at(board, places[i], 6) = values[i];
                break;
            case Unit::box:  // the bottom middle box
                sudoku_test::at(board, 6 + box_places[i][0], 3 + box_places[i][1]) = values[i];
                break;
        }
    }
    return board;
}

// 18383222420692992 (the grids with the first row fixed) times (9 - k)!.
UInt128 completions_of_unit_clues(std::int32_t k) {
    std::uint64_t factorial = 1;
    for (std::uint64_t n = 2; n <= static_cast<std::uint64_t>(9 - k); ++n) {
        factorial *= n;
    }
    const std::optional<UInt128> want =
        sudoku::counting::multiply(UInt128(18383222420692992ULL), factorial);
    EXPECT_TRUE(want);
    return want.value_or(UInt128());
}

struct FigureCase {
    const char* name;
    Unit unit;
    std::int32_t clues;
};
SUDOKU_TEST_CASE_NAME(FigureCase)

class EngineUnitFigures : public ::testing::TestWithParam<FigureCase> {};

// Two threads and 1 GiB of tables: an empty pair of lower bands takes a
// second table of some 1.4 million entries.
TEST_P(EngineUnitFigures, KCluesOfOneUnitHaveTheGridsOverTheirRenamings) {
    const FigureCase& figure = GetParam();
    const Cells board = unit_board(figure.unit, figure.clues);
    ASSERT_EQ(sudoku_test::clue_count(board), figure.clues);
    EXPECT_EQ(sudoku_test::decimal(sudoku_test::engine_count(
                  board, sudoku_test::engine_options(2, std::size_t{1} << 30))),
              sudoku_test::decimal(completions_of_unit_clues(figure.clues)))
        << sudoku_test::digits(board);
}

#ifndef SUDOKU_ENGINE_HOURS

// The table's own arithmetic: all grids at k = 0, a unit fixed at 9 and 8.
TEST(EngineUnitFigureTable, TheFormulaGivesTheKnownTotals) {
    EXPECT_EQ(sudoku_test::decimal(completions_of_unit_clues(0)), "6670903752021072936960");
    EXPECT_EQ(sudoku_test::decimal(completions_of_unit_clues(9)), "18383222420692992");
    EXPECT_EQ(completions_of_unit_clues(8), completions_of_unit_clues(9));
    EXPECT_EQ(sudoku_test::decimal(completions_of_unit_clues(7)), "36766444841385984");
    for (const Unit unit : {Unit::row, Unit::column, Unit::box}) {
        EXPECT_EQ(sudoku_test::clue_count(unit_board(unit, 9)), 9);
    }
}

// Some 15 s to 5 minutes each today (k = 3: 1.9 * 10^9 fillings of the
// first band).
INSTANTIATE_TEST_SUITE_P(
    Minutes, EngineUnitFigures,
    ::testing::Values(
        FigureCase{"EmptyBoard", Unit::row, 0}, FigureCase{"RowOfThree", Unit::row, 3},
        FigureCase{"RowOfFour", Unit::row, 4}, FigureCase{"RowOfFive", Unit::row, 5},
        FigureCase{"RowOfSix", Unit::row, 6}, FigureCase{"RowOfSeven", Unit::row, 7},
        FigureCase{"RowOfEight", Unit::row, 8}, FigureCase{"RowOfNine", Unit::row, 9},
        FigureCase{"ColumnOfThree", Unit::column, 3}, FigureCase{"ColumnOfFour", Unit::column, 4},
        FigureCase{"ColumnOfSix", Unit::column, 6}, FigureCase{"ColumnOfNine", Unit::column, 9},
        FigureCase{"BoxOfThree", Unit::box, 3}, FigureCase{"BoxOfFour", Unit::box, 4},
        FigureCase{"BoxOfSix", Unit::box, 6}, FigureCase{"BoxOfNine", Unit::box, 9}),
    sudoku_test::case_name);

#else

// Half an hour to hours each today: 1.3 * 10^10 and 1.05 * 10^11 fillings
// of the first band, each gathered by one thread.
INSTANTIATE_TEST_SUITE_P(Hours, EngineUnitFigures,
                         ::testing::Values(FigureCase{"OneClue", Unit::row, 1},
                                           FigureCase{"RowOfTwo", Unit::row, 2},
                                           FigureCase{"BoxOfTwo", Unit::box, 2}),
                         sudoku_test::case_name);

#endif

}  // namespace
