// Splitting a board into parts, in-process: the parts are exactly the
// consistent assignments of the first open cells, and their completions add
// up to the board's.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "part_walk.h"
#include "sha256.h"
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
    const std::vector<CellPosition> cells = sudoku::counting::split_cells(loaded.board, depth);

    std::vector<std::vector<std::int32_t>> assignments;
    std::int64_t total = 0;
    const std::int64_t visited =
        sudoku::counting::for_each_part(loaded.board, depth, 1000000, [&](const SudokuBoard& part) {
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
    EXPECT_EQ(sudoku::counting::count_parts(loaded.board, depth, 1000000), visited);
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
        sudoku::counting::for_each_part(loaded.board, 3, 5, [&](const SudokuBoard&) { ++visits; }),
        5);
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(sudoku::counting::count_parts(loaded.board, 3, 1000), 19);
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

// A board with one clue is no complete board: its first two open cells take
// every pair of distinct values but the clue's, 8 x 7 of them.
TEST(Split, ABoardWithOneClueIsSplit) {
    LoadedBoard loaded;
    std::string text = sudoku_test::empty_board_text(9);
    text[text.find('0')] = '1';
    ASSERT_EQ(loaded.load_text(text), LoadStatus::ok);
    ASSERT_EQ(loaded.board.filled, 1);
    EXPECT_EQ(sudoku::counting::count_parts(loaded.board, 2, 1000), 56);
    EXPECT_EQ(sudoku::split::choose_depth(loaded.board, 50, 1000).parts, 56);
}

// The digests of FIPS 180-4's examples, and of inputs that end at and
// around a block's edge (55, 56, 64 bytes), fed whole and a byte at a time.
TEST(Sha256, KnownDigests) {
    struct Vector {
        std::string input;
        const char* digest;
    };
    const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(sudoku::counting::sha256_hex(v.input), v.digest) << v.input.size();
        if (v.input.size() <= 64) {
            sudoku::counting::Sha256 bytewise;
            for (const char c : v.input) {
                bytewise.update(std::string_view(&c, 1));
            }
            EXPECT_EQ(bytewise.hex_digest(), v.digest) << v.input.size();
        }
    }
}

// No memory for the board: the splitter ends with the solvers' status 6,
// says so, and writes nothing.
TEST(SplitterProgram, NoMemoryEndsWithStatusSix) {
    const sudoku_test::TempDir tmp;
    const std::string out = (tmp.path() / "out").string();
    std::string program = "board_splitter";
    std::string board = sudoku_test::example_file("example.txt").string();
    std::string outdir = out;
    std::array<char*, 4> argv = {program.data(), board.data(), outdir.data(), nullptr};
    sudoku::allocation_seam::set_gate([] { return false; });
    testing::internal::CaptureStderr();
    const int status = sudoku::split::run_splitter(3, argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    sudoku::allocation_seam::set_gate(nullptr);
    EXPECT_EQ(status, 6);
    EXPECT_NE(err.find("board_splitter: "), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(out));
}
