// The driver's own failure paths, run in-process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "driver.h"
#include "sudoku.h"
#include "test_support.h"

namespace {

bool refuse_every_allocation() {
    return false;
}

class Driver : public ::testing::Test {
protected:
    void TearDown() override { sudoku::allocation_seam::set_gate(nullptr); }
};

TEST_F(Driver, BoardWithoutMemoryThrowsBadAlloc) {
    SolutionManager manager;
    SolutionManager_construct(manager);
    SudokuBoard board;
    sudoku::allocation_seam::set_gate(refuse_every_allocation);
    EXPECT_THROW(SudokuBoard_construct(board, &manager, 9), std::bad_alloc);
}

TEST_F(Driver, NoMemoryForTheBoardEndsTheRunSilently) {
    std::string program = "serial_solver";
    std::string path = sudoku_test::example_file("example.txt").string();
    char* argv[] = {program.data(), path.data(), nullptr};
    sudoku::allocation_seam::set_gate(refuse_every_allocation);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run_solver(2, argv, "serial_solver");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 6);  // the documented status, not only the constant
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// Standard output whose first write fails and whose later writes succeed,
// as on a disk that was full for a moment.
struct FlakyOutput {
    int writes = 0;
    std::string kept;
};

ssize_t flaky_write(void* cookie, const char* data, std::size_t size) {
    auto* output = static_cast<FlakyOutput*>(cookie);
    if (output->writes++ == 0) {
        errno = EIO;
        return -1;
    }
    output->kept.append(data, size);
    return static_cast<ssize_t>(size);
}

// The listing was lost on the way, so the run did not succeed although the
// total line itself got through.
TEST_F(Driver, OutputThatFailedOnceIsNoSuccess) {
    FlakyOutput output;
    const cookie_io_functions_t io{nullptr, flaky_write, nullptr, nullptr};
    std::FILE* flaky = fopencookie(&output, "w", io);
    ASSERT_NE(flaky, nullptr);
    std::string program = "serial_solver";
    std::string path = sudoku_test::example_file("progress.txt").string();
    char* argv[] = {program.data(), path.data(), nullptr};

    std::FILE* const saved = stdout;
    stdout = flaky;
    const int status = run_solver(2, argv, "serial_solver");
    stdout = saved;
    std::fclose(flaky);

    EXPECT_EQ(status, SUDOKU_EXIT_OUTPUT_ERROR);
    EXPECT_GE(output.writes, 2);
    EXPECT_TRUE(output.kept.ends_with("\n134256 solutions found.\n")) << output.kept;
}

TEST_F(Driver, MissingProgramNameUsesTheBuiltInOne) {
    char* argv[] = {nullptr};
    ::testing::internal::CaptureStderr();
    const int status = run_solver(0, argv, "serial_solver");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Usage: serial_solver board_file\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
