// The driver's own failure paths, run in-process.
#include <gtest/gtest.h>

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

    EXPECT_EQ(status, SUDOKU_EXIT_NO_MEMORY);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(Driver, MissingProgramNameUsesTheBuiltInOne) {
    char* argv[] = {nullptr};
    ::testing::internal::CaptureStderr();
    const int status = run_solver(0, argv, "serial_solver");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Usage: serial_solver board_file\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
