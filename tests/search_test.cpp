// The search helpers and SudokuBoard_solve. This file is built into the test
// program of each search, so the serial and the parallel search must meet
// the same expectations. Expected counts come from an independent counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sudoku.h"
#include "test_support.h"

using sudoku_test::LoadedBoard;

namespace {

void load_file(LoadedBoard& loaded, const std::filesystem::path& path) {
    ASSERT_EQ(SudokuBoard_read_file(loaded.board, path.c_str()), LoadStatus::ok) << path;
}

// --- check_placement and find_next -----------------------------------------

struct PlacementCase {
    const char* name;
    std::int32_t row;
    std::int32_t col;
    std::int32_t value;
    bool passes;
};

SUDOKU_TEST_CASE_NAME(PlacementCase)

class CheckPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Each case writes one value into an empty cell of the example board; the
// failing ones repeat a clue in exactly one unit of that cell.
TEST_P(CheckPlacement, OnTheExampleBoard) {
    const PlacementCase& c = GetParam();
    LoadedBoard loaded;
    load_file(loaded, sudoku_test::example_file("example.txt"));
    loaded.board.cells[c.row * 9 + c.col] = c.value;
    EXPECT_EQ(check_placement(loaded.board, c.row, c.col), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Units, CheckPlacement,
    ::testing::Values(PlacementCase{"FreeEverywhere", 4, 4, 5, true},
                      PlacementCase{"RepeatInColumn", 4, 3, 6, false},  // column 3 holds 6
                      PlacementCase{"FreeBesideARepeat", 4, 3, 5, true},
                      PlacementCase{"RepeatInRow", 2, 1, 3, false},  // row 2 holds 3
                      PlacementCase{"RepeatInBox", 2, 0, 5, false},  // box 0 holds 5
                      PlacementCase{"FreeNextToClues", 2, 0, 7, true},
                      PlacementCase{"RepeatInLastBox", 6, 8, 7, false},  // box 8 holds 7
                      PlacementCase{"RepeatInLastColumn", 4, 8, 9, false},
                      // Boxes off the diagonal, whose row and column origins
                      // differ: box 5 (rows 3-5, columns 6-8) holds 5,
                      // box 7 (rows 6-8, columns 3-5) holds 8.
                      PlacementCase{"RepeatInMiddleRightBox", 4, 7, 5, false},
                      PlacementCase{"RepeatInBottomMiddleBox", 7, 4, 8, false},
                      PlacementCase{"FreeInBottomMiddleBox", 7, 4, 9, true}),
    sudoku_test::case_name);

TEST(CheckPlacement, FindsAnyRepeatInTheUnitNotOnlyOfTheNewValue) {
    LoadedBoard loaded;
    load_file(loaded, sudoku_test::example_file("example.txt"));
    // Two equal values in row 4, neither of them in cell (4, 0) itself.
    loaded.board.cells[4 * 9 + 3] = 6;
    loaded.board.cells[4 * 9 + 7] = 6;
    loaded.board.cells[4 * 9 + 0] = 2;
    EXPECT_FALSE(check_placement(loaded.board, 4, 0));
}

// find_next from a cell, on a board with one cell changed first (an index
// of -1: none): the next open cell by the fixed flags, row by row.
struct FindNextCase {
    const char* name;
    bool example;  // examples/example.txt, else tests/data/single_open.txt
    std::int32_t changed;
    std::int32_t value;  // a value written there (fixed cells stay fixed)
    bool open_it;        // the changed cell made open instead
    std::int32_t row, col;
    std::int32_t want_row, want_col;
};
SUDOKU_TEST_CASE_NAME(FindNextCase)

class FindNext : public ::testing::TestWithParam<FindNextCase> {};

TEST_P(FindNext, GivesTheNextOpenCell) {
    const FindNextCase& row = GetParam();
    LoadedBoard loaded;
    load_file(loaded, row.example ? sudoku_test::example_file("example.txt")
                                  : sudoku_test::data_file("single_open.txt"));
    if (row.changed >= 0 && row.open_it) {
        loaded.board.fixed[row.changed] = 0;
    } else if (row.changed >= 0) {
        loaded.board.cells[row.changed] = row.value;
    }
    const CellPosition next = find_next(loaded.board, row.row, row.col);
    EXPECT_EQ(next.row, row.want_row);
    EXPECT_EQ(next.col, row.want_col);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FindNext,
    ::testing::Values(
        FindNextCase{"ContinuesInTheRow", true, -1, 0, false, 0, 2, 0, 3},
        // Row 0 ends with the clues 8 and 9; row 1 starts with 4 and 5.
        FindNextCase{"WrapsToTheNextRowSkippingClues", true, -1, 0, false, 0, 6, 1, 2},
        // The first cell opened as well: rows 1 to 3 hold clues only.
        FindNextCase{"SkipsRowsOfCluesOnly", false, 0, 0, true, 0, 0, 4, 4},
        // A value in an open cell leaves it open.
        FindNextCase{"DecidesByFixedFlagsNotByValues", true, 3, 7, false, 0, 2, 0, 3}),
    sudoku_test::case_name);

TEST(FindNextDeathTest, NoOpenCellAfterTheLastFailsItsAssertion) {
    LoadedBoard loaded;
    load_file(loaded, sudoku_test::data_file("single_open.txt"));
    EXPECT_ASSERTION_FAILURE(
        find_next(loaded.board, 4, 4),
        "common/backtrack\\.h:[0-9]+: find_next: Assertion `0 == 1' failed\\.");
}

TEST(CheckPlacementDeathTest, SideWithoutBoxesFailsItsAssertion) {
    LoadedBoard loaded(5);
    EXPECT_ASSERTION_FAILURE(check_placement(loaded.board, 0, 0),
                             "common/backtrack\\.h:[0-9]+: with_side: "
                             "Assertion `box_side_for\\(size\\) != 0' failed\\.");
}

// --- Whole searches ----------------------------------------------------------

struct SearchCase {
    const char* name;
    const char* file;  // in tests/data, or examples/ when prefixed with "examples/"
    std::int64_t count;
};

SUDOKU_TEST_CASE_NAME(SearchCase)

std::filesystem::path case_path(const SearchCase& c) {
    const std::string file = c.file;
    const std::string prefix = "examples/";
    if (file.rfind(prefix, 0) == 0) {
        return sudoku_test::example_file(file.substr(prefix.size()));
    }
    return sudoku_test::data_file(file);
}

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, CountsEveryCompletionAndRestoresTheBoard) {
    LoadedBoard loaded;
    load_file(loaded, case_path(GetParam()));
    const std::vector<std::int32_t> cells = loaded.cells();
    const std::vector<std::int32_t> fixed = loaded.fixed();
    const std::int32_t filled = loaded.board.filled;
    loaded.manager.solution_count = 77;  // the search starts from 0 itself

    SudokuBoard_solve(loaded.board);

    EXPECT_EQ(loaded.manager.solution_count, GetParam().count);
    EXPECT_EQ(loaded.cells(), cells);
    EXPECT_EQ(loaded.fixed(), fixed);
    EXPECT_EQ(loaded.board.filled, filled);
    EXPECT_EQ(loaded.manager.timer.state, TimerState::stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Search,
    ::testing::Values(SearchCase{"Example", "examples/example.txt", 946},
                      SearchCase{"CompleteBoard", "complete.txt", 1},
                      SearchCase{"SingleOpenCell", "single_open.txt", 1},
                      SearchCase{"NoValueAtTheFirstCell", "fanout_none.txt", 0},
                      SearchCase{"DeadEndAtTheSecondCell", "dead_end.txt", 0},
                      SearchCase{"OneValueAtTheFirstCell", "fanout_one.txt", 5501},
                      SearchCase{"SevenValuesAtTheFirstCell", "fanout_seven.txt", 4330},
                      SearchCase{"NineValuesAtTheFirstCell", "fanout_nine.txt", 4984},
                      SearchCase{"OneProgressLine", "examples/progress.txt", 134256}),
    sudoku_test::case_name);

TEST(Search, EmptySideFourBoardHas288Completions) {
    LoadedBoard loaded(4);
    ASSERT_EQ(loaded.load_text(sudoku_test::empty_board_text(4)), LoadStatus::ok);
    SudokuBoard_solve(loaded.board);
    EXPECT_EQ(loaded.manager.solution_count, 288);
    EXPECT_EQ(loaded.cells(), std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(loaded.board.filled, 0);
}

TEST(Search, SideSixteenBoardIsSearched) {
    // A complete 16 x 16 grid, value (4 * (r % 4) + r / 4 + c) % 16 + 1,
    // with the cells (0,0), (0,5), (5,0) and (5,5) opened: (0,5) and (5,0)
    // can only take 6, which fixes the other two, so one completion.
    LoadedBoard loaded(16);
    std::string text;
    for (std::int32_t r = 0; r < 16; ++r) {
        for (std::int32_t c = 0; c < 16; ++c) {
            const std::int32_t value = (4 * (r % 4) + r / 4 + c) % 16 + 1;
            const bool open = (r == 0 || r == 5) && (c == 0 || c == 5);
            text += (open ? "0" : std::to_string(value)) + " ";
        }
        text += "\n";
    }
    ASSERT_EQ(loaded.load_text(text), LoadStatus::ok);
    ASSERT_EQ(loaded.board.filled, 252);
    SudokuBoard_solve(loaded.board);
    EXPECT_EQ(loaded.manager.solution_count, 1);
}

TEST(SearchDeathTest, CluesOnlyBoardWithAWrongFilledCountFailsItsAssertion) {
    LoadedBoard loaded;
    load_file(loaded, sudoku_test::data_file("complete.txt"));
    loaded.board.filled = 80;
    EXPECT_ASSERTION_FAILURE(SudokuBoard_solve(loaded.board),
                             std::string("/[a-z_]+\\.cpp:[0-9]+: SudokuBoard_solve: Assertion `") +
                                 SUDOKU_SOLVE_ASSERTION + "' failed\\.");
}

// What the program printed before a failed assertion reaches its reader,
// although the process ends without the usual flush of its streams.
TEST(SearchDeathTest, OutputPrintedBeforeAFailedAssertionIsKept) {
    const sudoku_test::TempFile out("");
    LoadedBoard loaded;
    load_file(loaded, sudoku_test::data_file("complete.txt"));
    loaded.board.filled = 80;
    EXPECT_ASSERTION_FAILURE(
        {
            if (std::freopen(out.path().c_str(), "w", stdout) != nullptr) {
                std::fputs("listing", stdout);
                SudokuBoard_solve(loaded.board);
            }
        },
        "Assertion");
    EXPECT_EQ(sudoku_test::read_file(out.path()), "listing");
}

}  // namespace
