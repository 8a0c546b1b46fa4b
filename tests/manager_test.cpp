// The solution manager: counting, and the progress line with its rate. Built
// into the test program of each search, so the locked manager of
// parallel_solver meets the same expectations as the plain one.
#include <gtest/gtest.h>

#include <string>

#include "Timer.h"
#include "sudoku.h"
#include "test_support.h"

namespace {

// Reports `count` solutions to a manager whose timer has been running for
// `seconds_ago` seconds by the time the first report comes in; returns
// what they printed.
void report_to_stdout(SolutionManager& manager, std::int64_t count, std::int64_t seconds_ago) {
    SolutionManager_construct(manager);
    TimerReading start = Timer_read_clock();
    start.sec -= seconds_ago;
    Timer_start_at(manager.timer, start);
    for (std::int64_t i = 0; i < count; ++i) {
        SolutionManager_new_solution(manager);
    }
}

std::string report(SolutionManager& manager, std::int64_t count, std::int64_t seconds_ago) {
    ::testing::internal::CaptureStdout();
    report_to_stdout(manager, count, seconds_ago);
    return ::testing::internal::GetCapturedStdout();
}

TEST(SolutionManager, ConstructClearsTheCountAndTheTimer) {
    SolutionManager manager;
    manager.solution_count = 5;
    manager.timer.state = TimerState::running;
    manager.timer.elapsed_sec = 3;
    manager.timer.elapsed_ms = 4;
    SolutionManager_construct(manager);
    EXPECT_EQ(manager.solution_count, 0);
    EXPECT_EQ(manager.timer.state, TimerState::reset);
    EXPECT_EQ(Timer_time(manager.timer), 0);
}

TEST(SolutionManager, BelowOneHundredThousandPrintsNothing) {
    SolutionManager manager;
    EXPECT_EQ(report(manager, 99999, 1), "");
    EXPECT_EQ(manager.solution_count, 99999);
}

// The search has been running for 50000 s (give or take the milliseconds
// the loop takes): 100000 solutions in that time are 2.0 per second, and
// 200000 are 4.0. A rate computed the wrong way round (seconds per
// solution: 0.5), from milliseconds (0.002) or as a product (5e9) prints
// something else.
TEST(SolutionManager, ProgressLinesCarryTheCountAndTheRateSoFar) {
    SolutionManager manager;
    const std::string out = report(manager, 200001, 50000);
    EXPECT_EQ(out,
              "\r100000 solutions found (2.0 sols/s)"
              "\r200000 solutions found (4.0 sols/s)");
    EXPECT_EQ(manager.solution_count, 200001);
    EXPECT_EQ(manager.timer.state, TimerState::running);
}

// A progress line reaches the reader at once, not when a buffer fills: the
// standard output here is a file with a buffer far larger than the line.
TEST(SolutionManager, ProgressLineIsFlushedAtOnce) {
    const sudoku_test::TempFile out("");
    std::FILE* file = std::fopen(out.path().c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::setvbuf(file, nullptr, _IOFBF, 1 << 16), 0);
    std::FILE* const saved = stdout;
    stdout = file;
    SolutionManager manager;
    report_to_stdout(manager, 100000, 50000);
    stdout = saved;
    const std::string seen = sudoku_test::read_file(out.path());
    std::fclose(file);
    EXPECT_EQ(seen, "\r100000 solutions found (2.0 sols/s)");
}

}  // namespace
