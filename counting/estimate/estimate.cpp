// The estimator's parts that are no template: see estimate.h.
#include "estimate.h"

#include <algorithm>
#include <limits>

namespace sudoku::estimate {

namespace {

struct OutOfBudget {};

// Counts like SubtreeCounter, and stops the search (by throwing) when the
// steps or the time run out; the clock is read every 2^16 steps.
struct BoundedCounter {
    std::int64_t steps = 0;
    std::int64_t found = 0;
    std::int64_t budget;
    std::chrono::steady_clock::time_point deadline;
    [[gnu::always_inline]] void on_step() {
        if (++steps > budget ||
            ((steps & 0xffff) == 0 && std::chrono::steady_clock::now() >= deadline)) {
            throw OutOfBudget{};
        }
    }
    [[gnu::always_inline]] void on_solution(SudokuBoard&) { ++found; }
};

// The search below `at` within the counter's budget: true when it ended. A
// search stopped midway leaves its cells set; they are put back.
bool search_within(SudokuBoard& board, CellPosition at, BoundedCounter& counter) {
    std::array<std::int32_t, CELLS> cells{};
    std::copy_n(board.cells.get(), CELLS, cells.begin());
    const std::int32_t filled = board.filled;
    try {
        depth_first<SIDE>(board, at.row, at.col, counter);
        return true;
    } catch (const OutOfBudget&) {
        std::copy_n(cells.begin(), CELLS, board.cells.get());
        board.filled = filled;
        return false;
    }
}

}  // namespace

Prober::Prober(SudokuBoard& board, std::int32_t finish_at, std::int64_t finish_steps)
    : board_(board),
      finish_at_(finish_at),
      finish_steps_(finish_steps),
      first_(*first_open_cell(board)) {
    SUDOKU_ASSERT(board.size == SIDE);
}

std::optional<SubtreeCount> Prober::finish(CellPosition at) {
    if (finish_steps_ == 0) {
        SubtreeCounter exact;
        depth_first<SIDE>(board_, at.row, at.col, exact);
        return SubtreeCount{exact.steps, exact.found};
    }
    BoundedCounter exact{.budget = finish_steps_,
                         .deadline = std::chrono::steady_clock::time_point::max()};
    if (!search_within(board_, at, exact)) {
        return std::nullopt;
    }
    return SubtreeCount{exact.steps, exact.found};
}

PilotChoice choose_finish_at(SudokuBoard& board, Random& random, std::int64_t work) {
    constexpr double NONE = std::numeric_limits<double>::infinity();
    // The relative variance of a probe's estimate times its mean work: the
    // square of the relative error that a step of work buys.
    const auto per_work = [](const Mean& mean, double cost) {
        return mean.mean() > 0 ? mean.variance() / (mean.mean() * mean.mean()) * cost : NONE;
    };
    auto choose = [&](std::int32_t degree) { return random.below(degree); };
    PilotChoice pilot;
    double best_count = NONE;
    double best_steps = NONE;
    std::int32_t by_steps = FINISH_AT;
    for (const std::int32_t finish_at : FINISH_CANDIDATES) {
        Prober prober(board, finish_at);
        Mean steps;
        Mean found;
        std::int64_t done = 0;
        while (done < work) {
            const ProbeOutcome outcome = prober.probe(choose);
            done += outcome.depth + outcome.exact_steps;
            steps.add(outcome.steps);
            found.add(outcome.completions);
        }
        if (steps.count() < PILOT_PROBES) {
            continue;
        }
        const double cost = static_cast<double>(done) / static_cast<double>(steps.count());
        if (const double score = per_work(found, cost); score < best_count) {
            best_count = score;
            pilot.finish_at = finish_at;
        }
        if (const double score = per_work(steps, cost); score < best_steps) {
            best_steps = score;
            by_steps = finish_at;
        }
    }
    if (best_count == NONE) {
        pilot.finish_at = by_steps;
    }
    return pilot;
}

ExactRun count_exactly(SudokuBoard& board, std::int64_t step_budget,
                       std::chrono::steady_clock::time_point deadline) {
    const auto start = std::chrono::steady_clock::now();
    ExactRun run;
    const std::optional<CellPosition> first = first_open_cell(board);
    if (!first) {
        run.completions = 1;  // a full board is its own completion
        return run;
    }
    BoundedCounter counter{.budget = step_budget, .deadline = deadline};
    if (search_within(board, *first, counter)) {
        run.completions = counter.found;
    }
    run.steps = counter.steps;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace sudoku::estimate
