// batch_solver in-process, where the program tests cannot reach: a board
// whose memory is refused is reported by its status and the next one is
// counted with a board made again.
#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch.h"
#include "cpus.h"
#include "sudoku.h"
#include "test_support.h"

namespace {

// The gate refuses the first allocation of a board's arrays, then grants.
int refusals_left = 0;
bool refuse_the_first() {
    return refusals_left-- <= 0;
}

TEST(BatchSolverMemory, ABoardWithoutMemoryFailsWithStatusSixAndTheNextIsCounted) {
    const std::string complete = sudoku_test::read_file(sudoku_test::data_file("complete.txt"));
    std::string line;  // the complete board's 81 values on one line
    for (const char c : complete) {
        line += c == '\n' ? ' ' : c;
    }
    std::string input = "first " + line + "\nsecond " + line + "\n";
    std::FILE* const in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    char* output = nullptr;
    std::size_t length = 0;
    std::FILE* const out = open_memstream(&output, &length);
    ASSERT_NE(out, nullptr);
    std::string program = "batch_solver";
    std::array<char*, 2> argv = {program.data(), nullptr};

    refusals_left = 1;
    sudoku::allocation_seam::set_gate(refuse_the_first);
    const int status = sudoku::batch::run_batch(1, argv.data(), in, out);
    sudoku::allocation_seam::set_gate(nullptr);
    std::fclose(in);
    std::fclose(out);
    const std::string written(output, length);
    std::free(output);

    EXPECT_EQ(status, sudoku::batch::BATCH_EXIT_SOME_FAILED);
    EXPECT_EQ(written, "1\tFAILED status 6\nsecond\t1\n");
}

}  // namespace

// The CPUs a count may use follow the affinity it runs under: pinned to one
// CPU, one; back on all of them, all.
TEST(UsableCpus, FollowTheAffinity) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::int64_t before = sudoku::counting::usable_cpus();
    EXPECT_GE(before, 1);
    EXPECT_LE(before, CPU_COUNT(&all));

    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::int64_t pinned = sudoku::counting::usable_cpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(sudoku::counting::usable_cpus(), before);
}
