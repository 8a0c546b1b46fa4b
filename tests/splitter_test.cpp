// Splitting a board into parts, in-process: the parts are exactly the
// consistent assignments of the first open cells, and their completions add
// up to the board's.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "split.h"
#include "sudoku.h"
#include "test_support.h"

using sudoku_test::LoadedBoard;

namespace {

// A check of its own, not check_placement: true when no row, column or box
// of a side-9 board holds a value twice.
bool no_repeats(const std::vector<std::int32_t>& cells) {
    const auto unit_ok = [&](auto cell_of) {
        std::array<bool, 10> seen{};
        for (int k = 0; k < 9; ++k) {
            const std::int32_t v = cells[static_cast<std::size_t>(cell_of(k))];
            if (v != 0 && seen[static_cast<std::size_t>(v)]) {
                return false;
            }
            seen[static_cast<std::size_t>(v)] = true;
        }
        return true;
    };
    for (int u = 0; u < 9; ++u) {
        const int box_row = u / 3 * 3;
        const int box_col = u % 3 * 3;
        if (!unit_ok([u](int k) { return u * 9 + k; }) ||
            !unit_ok([u](int k) { return k * 9 + u; }) ||
            !unit_ok([&](int k) { return (box_row + k / 3) * 9 + box_col + k % 3; })) {
            return false;
        }
    }
    return true;
}

// Every assignment of values 1 to 9 to the first `depth` open cells that
// leaves no repeat, in ascending lexicographic order: tried by brute force
// over all 9^depth assignments.
std::vector<std::vector<std::int32_t>> expected_assignments(std::vector<std::int32_t> cells,
                                                            std::int32_t depth) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < cells.size() && open.size() < static_cast<std::size_t>(depth);
         ++i) {
        if (cells[i] == 0) {
            open.push_back(i);
        }
    }
    std::vector<std::vector<std::int32_t>> found;
    std::vector<std::int32_t> values(open.size(), 1);
    while (true) {
        for (std::size_t k = 0; k < open.size(); ++k) {
            cells[open[k]] = values[k];
        }
        if (no_repeats(cells)) {
            found.push_back(values);
        }
        // The next assignment, the last cell counting fastest.
        std::size_t k = open.size();
        while (k > 0 && values[k - 1] == 9) {
            values[k - 1] = 1;
            --k;
        }
        if (k == 0) {
            return found;
        }
        values[k - 1] += 1;
    }
}

struct SplitBoard {
    const char* name;
    const char* path;  // relative to the project
    std::int64_t count;
};
SUDOKU_TEST_CASE_NAME(SplitBoard)

std::filesystem::path board_path(const SplitBoard& board) {
    return std::filesystem::path(SUDOKU_EXAMPLES_DIR).parent_path() / board.path;
}

class Split : public ::testing::TestWithParam<std::tuple<SplitBoard, std::int32_t>> {};

TEST_P(Split, PartsAreTheConsistentAssignmentsAndTheirCountsAddUp) {
    const auto& [board_case, depth] = GetParam();
    LoadedBoard loaded;
    ASSERT_EQ(SudokuBoard_read_file(loaded.board, board_path(board_case).c_str()), LoadStatus::ok);
    const std::vector<std::int32_t> loaded_cells = loaded.cells();
    const std::vector<CellPosition> cells = sudoku::split::split_cells(loaded.board, depth);

    std::vector<std::vector<std::int32_t>> assignments;
    std::int64_t total = 0;
    const std::int64_t visited =
        sudoku::split::for_each_part(loaded.board, depth, 1000000, [&](const SudokuBoard& part) {
            std::vector<std::int32_t> values;
            for (const CellPosition& cell : cells) {
                values.push_back(part.cells[cell.row * 9 + cell.col]);
            }
            assignments.push_back(values);
            // Each part, as written to its file, is counted by the search.
            const std::string text = sudoku_test::capture_stream(
                [&](std::FILE* out) { EXPECT_TRUE(sudoku::split::write_board(part, out)); });
            LoadedBoard part_board;
            ASSERT_EQ(part_board.load_text(text), LoadStatus::ok) << text;
            SudokuBoard_solve(part_board.board);
            total += part_board.manager.solution_count;
        });

    // A split at depth 0, or of a complete board, is the board itself.
    EXPECT_EQ(assignments, expected_assignments(loaded_cells, depth));
    EXPECT_EQ(visited, static_cast<std::int64_t>(assignments.size()));
    EXPECT_EQ(sudoku::split::count_parts(loaded.board, depth, 1000000), visited);
    EXPECT_EQ(total, board_case.count);
    EXPECT_EQ(loaded.cells(), loaded_cells);  // the board is as loaded again
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Split,
    ::testing::Combine(
        ::testing::Values(SplitBoard{"Complete", "tests/data/complete.txt", 1},
                          SplitBoard{"SingleOpenCell", "tests/data/single_open.txt", 1},
                          SplitBoard{"NoValueAtTheFirstCell", "tests/data/fanout_none.txt", 0},
                          SplitBoard{"Example", "examples/example.txt", 946},
                          SplitBoard{"ManySolutions", "examples/progress.txt", 134256}),
        ::testing::Range(0, 5)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_Depth" +
               std::to_string(std::get<1>(info.param));
    });

TEST(Split, StopsAtTheLimit) {
    LoadedBoard loaded;
    ASSERT_EQ(SudokuBoard_read_file(loaded.board, sudoku_test::example_file("example.txt").c_str()),
              LoadStatus::ok);
    int visits = 0;
    EXPECT_EQ(
        sudoku::split::for_each_part(loaded.board, 3, 5, [&](const SudokuBoard&) { ++visits; }), 5);
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(sudoku::split::count_parts(loaded.board, 3, 1000), 19);
}

TEST(Split, DepthChoiceIsTheSmallestThatGivesEnoughParts) {
    LoadedBoard loaded;
    ASSERT_EQ(SudokuBoard_read_file(loaded.board, sudoku_test::example_file("example.txt").c_str()),
              LoadStatus::ok);
    // The example gives 1, 3, 8 and 19 parts at depths 0 to 3.
    const auto choice = [&](std::int64_t wanted) {
        const sudoku::split::DepthChoice c =
            sudoku::split::choose_depth(loaded.board, wanted, 1000000);
        return std::tuple{c.depth, c.parts, c.reached};
    };
    EXPECT_EQ(choice(1), std::tuple(0, 1, true));
    EXPECT_EQ(choice(3), std::tuple(1, 3, true));
    EXPECT_EQ(choice(4), std::tuple(2, 8, true));
    EXPECT_EQ(choice(9), std::tuple(3, 19, true));
    // No depth of the single-open-cell board gives two parts: the full
    // depth, its one open cell, is taken.
    LoadedBoard single;
    ASSERT_EQ(
        SudokuBoard_read_file(single.board, sudoku_test::data_file("single_open.txt").c_str()),
        LoadStatus::ok);
    const sudoku::split::DepthChoice full = sudoku::split::choose_depth(single.board, 2, 100);
    EXPECT_EQ(full.depth, 1);
    EXPECT_EQ(full.parts, 1);
    EXPECT_FALSE(full.reached);
}

}  // namespace
