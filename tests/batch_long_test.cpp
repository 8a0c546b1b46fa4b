// batch_solver on the bench boards: serial_solver's count for each, from
// the file and from both line forms. The three runs and serial_solver's go
// side by side.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "batch_boards.h"
#include "test_support.h"

namespace {

using sudoku_test::RunResult;
using sudoku_test::TempFile;

TEST(BatchSolverBenchBoards, CountAsSerialSolverDoes) {
    const std::vector<std::filesystem::path> boards =
        sudoku_test::boards_in({SUDOKU_BENCH_BOARDS_DIR});
    // Guards against a wrong or empty folder, with which the comparisons would prove nothing and
    // files.front() below would have no element.
    ASSERT_GE(boards.size(), 4U);
    std::vector<std::string> files;
    std::string named;
    std::string compact;
    for (const std::filesystem::path& board : boards) {
        const std::vector<int> values = sudoku_test::board_values(board);
        files.push_back(board.string());
        named += board.stem().string() + " " + sudoku_test::values_line(values) + "\n";
        compact += sudoku_test::compact_line(values) + "\n";
    }
    // Declared before the futures on purpose. A future from std::async waits in its destructor,
    // and locals go in reverse order, so even when an assertion returns early the runs end before
    // their input files and the captured strings go.
    const TempFile named_in(named);
    const TempFile compact_in(compact);
    auto from_files = std::async(
        std::launch::async, [&] { return sudoku_test::run_program(BATCH_SOLVER_PATH, files); });
    // No operand here and "-" in the next run: both make the program read standard input.
    auto from_named = std::async(std::launch::async, [&] {
        return sudoku_test::run_program(BATCH_SOLVER_PATH, {},
                                        {.stdin_path = named_in.path().c_str()});
    });
    auto from_compact = std::async(std::launch::async, [&] {
        return sudoku_test::run_program(BATCH_SOLVER_PATH, {"-"},
                                        {.stdin_path = compact_in.path().c_str()});
    });
    std::string want_files;
    std::string want_named;
    std::string want_compact;
    // Compact lines carry no name, so the program labels them by line number, counted from 1 in
    // the order of boards.
    int line = 0;
    for (const std::filesystem::path& board : boards) {
        // The expected counts are made while the three runs are under way, since get is called
        // only afterwards.
        const std::string count = sudoku_test::serial_count(board);
        ASSERT_FALSE(count.empty()) << board;
        want_files += board.string() + "\t" + count + "\n";
        want_named += board.stem().string() + "\t" + count + "\n";
        want_compact += std::to_string(++line) + "\t" + count + "\n";
    }
    const RunResult files_run = from_files.get();
    const RunResult named_run = from_named.get();
    const RunResult compact_run = from_compact.get();
    EXPECT_EQ(files_run.status, 0) << files_run.err;
    EXPECT_EQ(files_run.out, want_files);
    EXPECT_EQ(named_run.status, 0) << named_run.err;
    EXPECT_EQ(named_run.out, want_named);
    EXPECT_EQ(compact_run.status, 0) << compact_run.err;
    EXPECT_EQ(compact_run.out, want_compact);
    // (The band engine counted those; the plain search must agree too.)
    const RunResult plain =
        sudoku_test::run_program(BATCH_SOLVER_PATH, {"--engine", "plain", files.front()});
    // Only the first board was given, so the expected output is cut after its first line end.
    EXPECT_EQ(plain.out, want_files.substr(0, want_files.find('\n') + 1)) << plain.err;
}

// The figures of the literature that the band engine reaches in seconds:
// all grids with the first row fixed, and all grids (9! times as many).
TEST(BatchSolverKnownFigures, TheEmptyBoardAndItsFirstRowFixed) {
    std::string empty = "empty";
    std::string first = "first";
    for (int i = 0; i < 81; ++i) {
        empty += " 0";
        first += ' ';
        // The first nine values become 1 to 9 and the other 72 are 0, so the line reads "first 1 2
        // 3" up to 9, then zeros.
        first += static_cast<char>('0' + (i < 9 ? i + 1 : 0));
    }
    const TempFile boards(empty + "\n" + first + "\n");
    const RunResult r = sudoku_test::run_program(BATCH_SOLVER_PATH, {"--threads", "2", "-"},
                                                 {.stdin_path = boards.path().c_str()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first figure is larger than 64 bits can hold, so this also shows that counts are added
    // and printed beyond that width. Divided by 9! = 362880 it gives the second.
    EXPECT_EQ(r.out, "empty\t6670903752021072936960\nfirst\t18383222420692992\n") << r.err;
}

}  // namespace
