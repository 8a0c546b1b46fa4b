// Micro and whole-search benchmarks of the serial search, over the
// project's own code. Whole searches report the values tried per second
// (every search step tries all n values of its cell).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backtrack.h"
#include "sudoku.h"

namespace {

struct Board {
    SolutionManager manager;
    SudokuBoard board;

    explicit Board(const std::string& name) {
        SolutionManager_construct(manager);
        SudokuBoard_construct(board, &manager, 9);
        const std::string path = std::string(SUDOKU_SOURCE_DIR) + "/" + name;
        if (SudokuBoard_read_file(board, path.c_str()) != LoadStatus::ok) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            std::exit(1);
        }
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    ~Board() { SudokuBoard_destroy(board); }
};

void BM_CheckPlacement(benchmark::State& state, std::int32_t row, std::int32_t col,
                       std::int32_t value) {
    Board b("examples/example.txt");
    b.board.cells[row * 9 + col] = value;
    const std::int32_t* cells = b.board.cells.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cells);
        bool passes = sudoku::check_placement<9>(cells, row, col);
        benchmark::DoNotOptimize(passes);
    }
}
// (4, 4) holds 5: every unit is scanned to its end.
BENCHMARK_CAPTURE(BM_CheckPlacement, passing, 4, 4, 5);
// (4, 3) holds 6, which repeats in its column: the box is never read.
BENCHMARK_CAPTURE(BM_CheckPlacement, failing_in_column, 4, 3, 6);

void BM_FindNext(benchmark::State& state) {
    Board b("examples/example.txt");
    const std::int32_t* fixed = b.board.fixed.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixed);
        // From (0, 6): past the clues 8, 9, 4 and 5 to (1, 2).
        CellPosition next = sudoku::find_next<9>(fixed, 0, 6);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_FindNext);

struct StepCounter : sudoku::NoProbe {
    std::int64_t steps = 0;
    void on_step() { ++steps; }
};

// Sends standard output (the progress lines) to /dev/null while alive.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_Search(benchmark::State& state, const char* name) {
    Board b(name);
    // Values tried, counted once with a probe; the timed searches run the
    // programs' own instantiation.
    StepCounter counter;
    {
        const QuietStdout quiet;
        const std::optional<CellPosition> first = first_open_cell(b.board);
        sudoku::depth_first<9>(b.board, first->row, first->col, counter);
    }
    const std::int64_t values_tried = counter.steps * 9;

    std::int64_t solutions = 0;
    for (auto _ : state) {
        const QuietStdout quiet;
        SudokuBoard_solve(b.board);
        solutions = b.manager.solution_count;
    }
    state.counters["solutions"] = static_cast<double>(solutions);
    state.counters["values_tried"] = static_cast<double>(values_tried);
    state.counters["values_per_s"] = benchmark::Counter(
        static_cast<double>(values_tried), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_Search, example, "examples/example.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_progress_line, "examples/progress.txt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, hard_unique, "bench/boards/hard_unique.txt")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
