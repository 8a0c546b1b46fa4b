// The estimator in-process: every branch of small search trees driven by a
// chooser, each degree against the search's own children there, each
// estimate against its path's product, and the nodes and full boards of
// all paths against the real search's steps and completions; then seeded
// probes against known counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "backtrack.h"
#include "estimate.h"
#include "owned_board.h"
#include "test_support.h"

namespace {

using sudoku::estimate::CELLS;
using sudoku::estimate::ProbeOutcome;
using sudoku::estimate::Prober;
using sudoku::estimate::SIDE;
using sudoku::estimate::SubtreeCounter;

const std::string COMPLETE = SUDOKU_TEST_DATA_DIR "/complete.txt";

// The values that fit the open cell `at` of `cells`, in value order, by
// the rule itself: none of them in its row, column or box.
std::vector<std::int32_t> fitting(const std::vector<std::int32_t>& cells, std::int32_t at) {
    const std::int32_t row = at / SIDE;
    const std::int32_t col = at % SIDE;
    std::vector<std::int32_t> fits;
    for (std::int32_t v = 1; v <= SIDE; ++v) {
        bool free = true;
        for (std::int32_t i = 0; i < SIDE; ++i) {
            const std::int32_t box = (row / 3 * 3 + i / 3) * SIDE + col / 3 * 3 + i % 3;
            free = free && cells[static_cast<std::size_t>(row * SIDE + i)] != v &&
                   cells[static_cast<std::size_t>(i * SIDE + col)] != v &&
                   cells[static_cast<std::size_t>(box)] != v;
        }
        if (free) {
            fits.push_back(v);
        }
    }
    return fits;
}

// A board loaded from values (0 for open).
struct Loaded {
    sudoku::counting::OwnedBoard owned;
    explicit Loaded(const std::vector<std::int32_t>& values) {
        std::string text;
        for (const std::int32_t v : values) {
            text += std::to_string(v) + ' ';
        }
        std::size_t used = 0;
        EXPECT_EQ(SudokuBoard_read_text(owned.board, text, used), LoadStatus::ok);
    }
};

// The real search's steps and completions over the board.
SubtreeCounter search(SudokuBoard& board) {
    SubtreeCounter counter;
    const std::optional<CellPosition> first = first_open_cell(board);
    sudoku::depth_first<SIDE>(board, first->row, first->col, counter);
    return counter;
}

// The complete board with the cells of `open` (row-major indices) emptied.
std::vector<std::int32_t> complete_without(const std::vector<std::int32_t>& open) {
    std::istringstream in(sudoku_test::read_file(COMPLETE));
    std::vector<std::int32_t> values(CELLS);
    for (std::int32_t& v : values) {
        in >> v;
    }
    for (const std::int32_t at : open) {
        values[static_cast<std::size_t>(at)] = 0;
    }
    return values;
}

struct TreeCase {
    const char* name;
    std::vector<std::int32_t> values;
    std::int32_t finish_at;
};
SUDOKU_TEST_CASE_NAME(TreeCase)

class EstimatorPaths : public ::testing::TestWithParam<TreeCase> {};

// Every path, in the order of its choices (an odometer over the degrees).
TEST_P(EstimatorPaths, MatchTheSearchTreeExactly) {
    const TreeCase& row = GetParam();
    Loaded loaded(row.values);
    SudokuBoard& board = loaded.owned.board;
    const SubtreeCounter truth = search(board);
    ASSERT_LE(truth.steps, 100000) << "a tree small enough to walk whole";
    Prober prober(board, row.finish_at);
    std::vector<std::int32_t> open;
    for (std::int32_t at = 0; at < CELLS; ++at) {
        if (row.values[static_cast<std::size_t>(at)] == 0) {
            open.push_back(at);
        }
    }
    std::vector<std::int32_t> choices;  // the path to take next
    std::int64_t nodes = 0;
    std::int64_t exact_steps = 0;
    std::int64_t found = 0;
    std::int64_t paths = 0;
    std::size_t shared = 0;  // the nodes this path shares with the one before
    for (;;) {
        std::size_t taken = 0;
        const ProbeOutcome out = prober.probe([&](std::int32_t) {
            if (taken == choices.size()) {
                choices.push_back(0);
            }
            return choices[taken++];
        });
        paths += 1;
        const bool handed_over = out.exact_steps > 0;
        // The path chose at each of its steps but the last, which ended it,
        // unless it handed over below them all.
        const std::size_t made = static_cast<std::size_t>(out.depth) - (handed_over ? 0 : 1);
        ASSERT_EQ(taken, made);
        // Each degree is the number of values that fit there, on the board
        // as the path has filled it; the estimates are the path's products.
        std::vector<std::int32_t> cells = row.values;
        std::int64_t product = 1;
        std::int64_t steps = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(out.depth); ++i) {
            const std::int32_t at = open[i];
            const std::vector<std::int32_t> fits = fitting(cells, at);
            ASSERT_EQ(out.degrees[i], static_cast<int>(fits.size()))
                << "step " << i << " of path " << paths;
            steps += product;
            product *= static_cast<std::int64_t>(fits.size());
            if (i < made) {
                cells[static_cast<std::size_t>(at)] = fits[static_cast<std::size_t>(choices[i])];
            }
        }
        if (handed_over) {
            EXPECT_EQ(out.steps, static_cast<double>(steps + product * out.exact_steps));
            EXPECT_EQ(out.completions, static_cast<double>(product * out.exact_found));
            exact_steps += out.exact_steps;
            found += out.exact_found;
        } else {
            const bool full =
                out.depth == static_cast<std::int32_t>(open.size()) && out.degrees[made] > 0;
            EXPECT_EQ(out.full_board, full);
            EXPECT_EQ(out.steps, static_cast<double>(steps));
            EXPECT_EQ(out.completions, full ? static_cast<double>(product) : 0.0);
            found += full ? out.degrees[made] : 0;
        }
        nodes += out.depth - static_cast<std::int64_t>(shared);
        // The next path: the deepest choice with another value left moves
        // on, the ones below it start again; the nodes down to it are
        // shared.
        choices.resize(made);
        while (!choices.empty() && choices.back() + 1 >= out.degrees[choices.size() - 1]) {
            choices.pop_back();
        }
        if (choices.empty()) {
            break;
        }
        choices.back() += 1;
        shared = choices.size();
    }
    EXPECT_EQ(nodes + exact_steps, truth.steps) << paths << " paths";
    EXPECT_EQ(found, truth.found);
    // The walks left the board as it was.
    EXPECT_EQ(search(board).steps, truth.steps);
}

// Cells emptied from a complete board: a row-major range, or a pattern.
std::vector<std::int32_t> cells_where(bool (*open)(std::int32_t row, std::int32_t col)) {
    std::vector<std::int32_t> cells;
    for (std::int32_t at = 0; at < CELLS; ++at) {
        if (open(at / SIDE, at % SIDE)) {
            cells.push_back(at);
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(
    SmallTrees, EstimatorPaths,
    ::testing::Values(
        TreeCase{"OneOpenCell", complete_without({40}), 0},
        // Every other cell: 329 steps, 2 completions, dead ends.
        TreeCase{"Checkerboard", complete_without(cells_where([](std::int32_t r, std::int32_t c) {
                     return (r + c) % 2 == 0;
                 })),
                 0},
        // The top band open: 6956 steps, 144 completions.
        TreeCase{"TopBand",
                 complete_without(cells_where([](std::int32_t r, std::int32_t) { return r < 3; })),
                 0},
        // The left stack open: 15278 steps, 168 completions.
        TreeCase{"LeftStack",
                 complete_without(cells_where([](std::int32_t, std::int32_t c) { return c < 3; })),
                 0},
        TreeCase{"TopBandFinishedExactlyBelowTwelveOpenCells",
                 complete_without(cells_where([](std::int32_t r, std::int32_t) { return r < 3; })),
                 12},
        TreeCase{"TopBandHandedOverAtTheRoot",
                 complete_without(cells_where([](std::int32_t r, std::int32_t) { return r < 3; })),
                 81}),
    sudoku_test::case_name);

// The pilot leaves the board as it found it, chooses the same again from
// the same random stream, and with no work to spend falls back to
// FINISH_AT; its work is what its probes took, at least what it was given
// for each candidate.
TEST(Pilot, LeavesTheBoardAndRepeatsItsChoice) {
    sudoku::counting::OwnedBoard owned;
    SudokuBoard& board = owned.board;
    ASSERT_EQ(SudokuBoard_read_file(board, SUDOKU_TEST_DATA_DIR "/fanout_seven.txt"),
              LoadStatus::ok);
    const std::vector<std::int32_t> before(board.cells.get(), board.cells.get() + CELLS);
    const std::int32_t filled = board.filled;
    sudoku::estimate::Random first(7);
    sudoku::estimate::Random second(7);
    constexpr std::int64_t work = 1 << 16;
    const sudoku::estimate::PilotChoice a = sudoku::estimate::choose_finish_at(board, first, work);
    const sudoku::estimate::PilotChoice b = sudoku::estimate::choose_finish_at(board, second, work);
    EXPECT_EQ(std::vector<std::int32_t>(board.cells.get(), board.cells.get() + CELLS), before);
    EXPECT_EQ(board.filled, filled);
    EXPECT_EQ(a.finish_at, b.finish_at);
    EXPECT_NE(std::find(sudoku::estimate::FINISH_CANDIDATES.begin(),
                        sudoku::estimate::FINISH_CANDIDATES.end(), a.finish_at),
              sudoku::estimate::FINISH_CANDIDATES.end());
    const sudoku::estimate::PilotChoice none = sudoku::estimate::choose_finish_at(board, first, 0);
    EXPECT_EQ(none.finish_at, sudoku::estimate::FINISH_AT);
}

// Seeded probes on the shipped boards and the test boards: the steps within a factor 2 of the
// search's and, where the probes reach completions often enough, the
// count's 95 % interval around the true count. With the hand-over the pilot
// chooses, that holds on every board; with a fixed one at 24 open cells, on
// the boards whose first cell takes nine or seven values the completions
// lie in few deep subtrees that 200000 probes seldom reach, and the count's
// interval misses (the benchmark measures how often it holds over many
// seeds), while the steps' estimate does not. The seed is fixed: no test
// of chance.
struct KnownCase {
    const char* name;
    std::string board;
    std::int32_t finish_at;  // -1: the pilot's choice
    bool count_held;
};
SUDOKU_TEST_CASE_NAME(KnownCase)

class EstimatorOnKnownBoards : public ::testing::TestWithParam<KnownCase> {};

TEST_P(EstimatorOnKnownBoards, HoldTheTruth) {
    sudoku::counting::OwnedBoard owned;
    SudokuBoard& board = owned.board;
    const std::string path = GetParam().board;
    ASSERT_EQ(SudokuBoard_read_file(board, path.c_str()), LoadStatus::ok) << path;
    const SubtreeCounter truth = search(board);
    sudoku::estimate::Random random(20261224);
    const std::int32_t finish_at =
        GetParam().finish_at >= 0
            ? GetParam().finish_at
            : sudoku::estimate::choose_finish_at(board, random, std::int64_t{1} << 18).finish_at;
    Prober prober(board, finish_at);
    sudoku::estimate::Mean steps;
    sudoku::estimate::Mean found;
    for (int i = 0; i < 200000; ++i) {
        const ProbeOutcome out = prober.probe([&](std::int32_t d) { return random.below(d); });
        steps.add(out.steps);
        found.add(out.completions);
    }
    const double true_steps = static_cast<double>(truth.steps);
    EXPECT_GT(steps.mean(), true_steps / 2) << truth.steps;
    EXPECT_LT(steps.mean(), true_steps * 2) << truth.steps;
    if (GetParam().count_held) {
        EXPECT_LE(found.low(), static_cast<double>(truth.found)) << found.mean();
        EXPECT_GE(found.high(), static_cast<double>(truth.found)) << found.mean();
    }
}

constexpr std::int32_t FINISH_AT = sudoku::estimate::FINISH_AT;
std::string data(const char* name) {
    return std::string(SUDOKU_TEST_DATA_DIR) + "/" + name;
}
std::string shipped(const char* name) {
    return std::string(SUDOKU_EXAMPLES_DIR) + "/" + name;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, EstimatorOnKnownBoards,
    ::testing::Values(KnownCase{"ExamplePilot", shipped("example.txt"), -1, true},
                      KnownCase{"ProgressPilot", shipped("progress.txt"), -1, true},
                      KnownCase{"OneValuePilot", shipped("one_value.txt"), -1, true},
                      KnownCase{"NineValuesFirstPilot", data("fanout_nine.txt"), -1, true},
                      KnownCase{"SevenValuesFirstPilot", data("fanout_seven.txt"), -1, true},
                      KnownCase{"OneValueFirstPilot", data("fanout_one.txt"), -1, true},
                      KnownCase{"ManySolutionsPilot", data("many_solutions.txt"), -1, true},
                      KnownCase{"NineValuesFirst", data("fanout_nine.txt"), FINISH_AT, false},
                      KnownCase{"SevenValuesFirst", data("fanout_seven.txt"), FINISH_AT, false},
                      KnownCase{"OneValueFirst", data("fanout_one.txt"), FINISH_AT, true},
                      KnownCase{"ManySolutions", data("many_solutions.txt"), FINISH_AT, true},
                      KnownCase{"ManySolutionsPlainProbes", data("many_solutions.txt"), 0, true}),
    sudoku_test::case_name);

}  // namespace

namespace {

// The statistics the report is made of, on figures worked by hand: the mean
// of {1, 3} is 2, its variance 2 (divided by n - 1), its standard error 1;
// the interval is 2.24 standard errors each way; the effective number of
// {1, 3} is 16 / 10, of four equal probes 4.
TEST(EstimateMean, VarianceStandardErrorAndEffectiveNumber) {
    sudoku::estimate::Mean mean;
    mean.add(1);
    mean.add(3);
    EXPECT_DOUBLE_EQ(mean.mean(), 2);
    EXPECT_DOUBLE_EQ(mean.variance(), 2);
    EXPECT_DOUBLE_EQ(mean.standard_error(), 1);
    EXPECT_DOUBLE_EQ(mean.high(), 2 + sudoku::estimate::Mean::HALF_WIDTH);
    EXPECT_DOUBLE_EQ(mean.low(), 0);  // 2 - 2.24, not below 0
    EXPECT_DOUBLE_EQ(mean.effective_count(), 1.6);
    sudoku::estimate::Mean equal;
    for (int i = 0; i < 4; ++i) {
        equal.add(5);
    }
    EXPECT_DOUBLE_EQ(equal.effective_count(), 4);
}

// The probes' generator is splitmix64, so that "repeat with --seed" repeats
// a run made by another build: its published first outputs from seed 0.
TEST(EstimateRandom, IsSplitmix64) {
    sudoku::estimate::Random random(0);
    EXPECT_EQ(random.next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(random.next(), 0x06c45d188009454fULL);
}
}  // namespace
