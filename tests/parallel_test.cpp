// What only the parallel search has: the fan-out at the first open cell, the
// fall-backs when a worker cannot be had, and the locked manager.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parallel_search.h"
#include "sudoku.h"
#include "test_support.h"

using sudoku::parallel_seam::Resource;
using sudoku_test::LoadedBoard;

namespace {

// What the gate was asked, and what it refuses.
struct GateLog {
    std::vector<std::int32_t> thread_values;  // values handed to started workers
    int array_requests = 0;
    int allocations = 0;
    int refuse_allocation = -1;          // the n-th board allocation (from 1) fails
    std::int32_t refuse_thread_of = -1;  // 0: every thread
    int refuse_array = 0;                // 1 thread handles, 2 copies, 3 tasks, -1 all three
};

GateLog gate_log;

bool recording_gate(Resource resource, std::int32_t value) {
    switch (resource) {
        case Resource::worker_arrays:
            ++gate_log.array_requests;
            return gate_log.refuse_array != -1 && gate_log.refuse_array != value;
        case Resource::worker_thread:
            if (gate_log.refuse_thread_of == 0 || value == gate_log.refuse_thread_of) {
                return false;
            }
            gate_log.thread_values.push_back(value);
            return true;
    }
    return true;
}

bool counting_allocation_gate() {
    return ++gate_log.allocations != gate_log.refuse_allocation;
}

class ParallelSearch : public ::testing::Test {
protected:
    void SetUp() override {
        gate_log = GateLog{};
        sudoku::parallel_seam::set_gate(recording_gate);
    }
    void TearDown() override {
        sudoku::parallel_seam::set_gate(nullptr);
        sudoku::allocation_seam::set_gate(nullptr);
    }

    // Loads a file from tests/data, searches it and checks that the board
    // is as loaded afterwards; returns the count.
    static std::int64_t search(const char* name) {
        LoadedBoard loaded;
        const std::string path = sudoku_test::data_file(name).string();
        EXPECT_EQ(SudokuBoard_read_file(loaded.board, path.c_str()), LoadStatus::ok);
        const std::vector<std::int32_t> cells = loaded.cells();
        const std::int32_t filled = loaded.board.filled;
        SudokuBoard_solve(loaded.board);
        EXPECT_EQ(loaded.cells(), cells) << name;
        EXPECT_EQ(loaded.board.filled, filled) << name;
        return loaded.manager.solution_count;
    }
};

struct FanOutCase {
    const char* name;
    const char* file;
    std::int64_t count;
    std::vector<std::int32_t> worker_values;
    int array_requests;
};
SUDOKU_TEST_CASE_NAME(FanOutCase)

class ParallelFanOut : public ParallelSearch, public ::testing::WithParamInterface<FanOutCase> {};

TEST_P(ParallelFanOut, FirstPassingValuesGoToWorkersInIncreasingOrder) {
    const FanOutCase& c = GetParam();
    EXPECT_EQ(search(c.file), c.count);
    EXPECT_EQ(gate_log.thread_values, c.worker_values);
    EXPECT_EQ(gate_log.array_requests, c.array_requests);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ParallelFanOut,
    ::testing::Values(
        // One passing value: one worker does the whole search.
        FanOutCase{"OneValue", "fanout_one.txt", 5501, {7}, 3},
        // 1 and 3 fail and use no budget: all seven passing values go out.
        FanOutCase{"SevenValues", "fanout_seven.txt", 4330, {2, 4, 5, 6, 7, 8, 9}, 3},
        // 1 to 7 go out; the calling thread searches 8 and 9 itself.
        FanOutCase{"NineValues", "fanout_nine.txt", 4984, {1, 2, 3, 4, 5, 6, 7}, 3},
        FanOutCase{"NoValue", "fanout_none.txt", 0, {}, 3},
        // The one value completes the board: counted by the top step.
        FanOutCase{"SingleOpenCell", "single_open.txt", 1, {}, 3},
        // Complete board: no step at all.
        FanOutCase{"CompleteBoard", "complete.txt", 1, {}, 0}),
    sudoku_test::case_name);

TEST_F(ParallelSearch, EmptySideFourBoardGoesToFourWorkers) {
    LoadedBoard loaded(4);
    ASSERT_EQ(loaded.load_text(sudoku_test::empty_board_text(4)), LoadStatus::ok);
    SudokuBoard_solve(loaded.board);
    EXPECT_EQ(loaded.manager.solution_count, 288);
    EXPECT_EQ(gate_log.thread_values, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(loaded.cells(), std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(loaded.board.filled, 0);
}

// When a worker cannot be had, the calling thread searches that value
// itself, and the count stays exact.
struct RefusalCase {
    const char* name;
    void (*apply)(GateLog&);
    std::vector<std::int32_t> worker_values;
};
SUDOKU_TEST_CASE_NAME(RefusalCase)

class ParallelRefusal : public ParallelSearch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ParallelRefusal, RefusedResourcesCostNoSolution) {
    GetParam().apply(gate_log);
    sudoku::allocation_seam::set_gate(counting_allocation_gate);
    EXPECT_EQ(search("fanout_nine.txt"), 4984);
    sudoku::allocation_seam::set_gate(nullptr);
    EXPECT_EQ(gate_log.thread_values, GetParam().worker_values);
}

// The loaded board's two arrays are allocations 1 and 2; the copy for value
// v takes 2v + 1 and 2v + 2 while no copy has failed.
INSTANTIATE_TEST_SUITE_P(
    Resources, ParallelRefusal,
    ::testing::Values(RefusalCase{"WorkerArrays", [](GateLog& g) { g.refuse_array = -1; }, {}},
                      // Any one array missing leaves the others unused.
                      RefusalCase{"ThreadHandles", [](GateLog& g) { g.refuse_array = 1; }, {}},
                      RefusalCase{"BoardCopies", [](GateLog& g) { g.refuse_array = 2; }, {}},
                      RefusalCase{"Tasks", [](GateLog& g) { g.refuse_array = 3; }, {}},
                      RefusalCase{"CellsOfTheCopyForFour",
                                  [](GateLog& g) { g.refuse_allocation = 9; },
                                  {1, 2, 3, 5, 6, 7, 8}},
                      RefusalCase{"ClueFlagsOfTheCopyForOne",
                                  [](GateLog& g) { g.refuse_allocation = 4; },
                                  {2, 3, 4, 5, 6, 7, 8}},
                      RefusalCase{"ThreadForTwo",
                                  [](GateLog& g) { g.refuse_thread_of = 2; },
                                  {1, 3, 4, 5, 6, 7, 8}},
                      RefusalCase{"EveryThread", [](GateLog& g) { g.refuse_thread_of = 0; }, {}}),
    sudoku_test::case_name);

TEST(SolutionManagerLock, ConcurrentReportsAreAllCountedWithWholeProgressLines) {
    SolutionManager manager;
    SolutionManager_construct(manager);
    Timer_start(manager.timer);
    constexpr int THREADS = 8;
    constexpr int EACH = 50000;

    ::testing::internal::CaptureStdout();
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&manager] {
                for (int i = 0; i < EACH; ++i) {
                    SolutionManager_new_solution(manager);
                }
            });
        }
    }
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(manager.solution_count, THREADS * EACH);
    std::vector<std::string> lines;
    std::size_t from = 0;
    while ((from = out.find('\r', from)) != std::string::npos) {
        const std::size_t to = out.find('\r', from + 1);
        lines.push_back(out.substr(from, to - from));
        from = from + 1;
    }
    ASSERT_EQ(lines.size(), 4U) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string prefix(1, '\r');
        prefix += std::to_string((i + 1) * 100000);
        prefix += " solutions found (";
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0U) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(" sols/s)")) << lines[i];
    }
}

}  // namespace
