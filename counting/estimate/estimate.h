// board_estimate: how many completions a board has and how long their
// count takes, known before the count starts, by Knuth's estimator of a
// backtrack tree (D. E. Knuth, "Estimating the efficiency of backtrack
// programs", Mathematics of Computation 29, 1975).
//
// A probe walks one random path down the very tree that serial_solver's
// search walks (the same cell order, the same value test): at each of its
// steps it counts the values that fit, d, and takes one of them uniformly
// at random. For the degrees d1, d2, ..., dm of its path, 1 + d1 + d1 d2 +
// ... + d1...dm is an unbiased estimate of the search's steps, and
// d1...dm, where the path ends on a full board (0 at a dead end), of its
// completions. Where few probes reach a completion the count's spread is
// wide, and it sits at the bottom of the tree: so a probe hands over to the
// exact search once few cells are left open (FINISH_AT), adding that
// subtree's exact counts times its path's product, which keeps the
// estimate unbiased and narrows it.
#ifndef SUDOKU_ESTIMATE_H
#define SUDOKU_ESTIMATE_H

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "backtrack.h"
#include "command_line.h"
#include "random.h"
#include "sudoku.h"

namespace sudoku::estimate {

inline constexpr std::int32_t SIDE = 9;
inline constexpr std::int32_t CELLS = SIDE * SIDE;

// Where a probe hands over to the exact search (at a step with at most so
// many open cells) is chosen for each board by a pilot among these: the
// best of them differs from board to board by orders of magnitude of the
// count's spread (bench/estimate.py), as the subtrees below the same
// number of open cells range from tens of steps to hundreds of thousands.
inline constexpr std::array<std::int32_t, 4> FINISH_CANDIDATES = {24, 30, 36, 42};
// Where no pilot can choose (no candidate had enough probes).
inline constexpr std::int32_t FINISH_AT = 24;
inline constexpr std::int64_t FINISH_STEPS = 0;

// What one probe found.
struct ProbeOutcome {
    double steps = 0;        // its estimate of the search's steps
    double completions = 0;  // and of the completions
    // The values that fit at each step of its path before any hand-over:
    // the degrees, in path order.
    std::array<std::int8_t, CELLS> degrees{};
    std::int32_t depth = 0;
    bool full_board = false;       // its path ended on a full board
    std::int64_t exact_steps = 0;  // the exact search's steps below the hand-over
    std::int64_t exact_found = 0;  // and its completions there
};

struct SubtreeCount {
    std::int64_t steps = 0;
    std::int64_t found = 0;
};

// A probe's random walk over a loaded board with an open cell. Choose is
// called as choose(d) for a step where d >= 1 values fit and returns which
// of them (from 0, in value order) the path takes.
class Prober {
public:
    // finish_at: hand over to the exact search at a step with at most this
    // many open cells; 0 never does. finish_steps > 0: only where that
    // search ends within so many steps (else the probe goes on down; the
    // rule depends on the subtree alone, so the estimate stays unbiased).
    Prober(SudokuBoard& board, std::int32_t finish_at, std::int64_t finish_steps = 0);

    template <class Choose>
    ProbeOutcome probe(Choose&& choose);

private:
    // The exact counts below `at` (a step not yet taken), or none when
    // finish_steps_ ran out first (the board then as it was).
    std::optional<SubtreeCount> finish(CellPosition at);

    SudokuBoard& board_;
    std::int32_t finish_at_;
    std::int64_t finish_steps_;
    CellPosition first_;
};

// Below this effective number of probes (Mean::effective_count) the 95 %
// interval of the count is not told: the probes' estimates are so skewed
// (a few probes reach nearly all the completions) that a normal interval
// held the true count far less often than 95 in 100. Set from the
// coverage table in bench/results/ (bench/estimate_coverage.py): at and
// above it, every bench board's interval held its count at least 93 times
// in 100 over 200 seeds, for 64 to 4096 probes.
inline constexpr double INTERVAL_EFFECTIVE_PROBES = 50;

// The running mean and standard error of a sum of probes (Welford's).
class Mean {
public:
    void add(double x) {
        n_ += 1;
        const double delta = x - mean_;
        mean_ += delta / static_cast<double>(n_);
        m2_ += delta * (x - mean_);
    }
    std::int64_t count() const { return n_; }
    double mean() const { return mean_; }
    double variance() const { return n_ < 2 ? 0.0 : m2_ / static_cast<double>(n_ - 1); }
    double standard_error() const {
        return n_ < 2 ? 0.0 : std::sqrt(variance() / static_cast<double>(n_));
    }
    // The probes' effective number, (sum x)^2 / sum x^2: n when every
    // probe says the same, near 1 when one probe carries the whole sum. The
    // normal interval is honest only when it is large (see
    // INTERVAL_EFFECTIVE_PROBES); 0 when every probe said 0.
    double effective_count() const {
        const double n = static_cast<double>(n_);
        const double sum = n * mean_;
        const double squares = m2_ + n * mean_ * mean_;
        return squares > 0 ? sum * sum / squares : 0.0;
    }
    // The 95 % interval of the mean, its lower end not below 0: 2.24
    // standard errors each way, not the normal 1.96. The probes' estimates
    // are skewed (a few carry most of the count), and the normal interval
    // held the count only 92 times in 100 on some bench boards, however
    // many probes (bench/results/, the coverage table).
    double low() const { return std::max(0.0, mean_ - HALF_WIDTH * standard_error()); }
    double high() const { return mean_ + HALF_WIDTH * standard_error(); }
    static constexpr double HALF_WIDTH = 2.24;

private:
    std::int64_t n_ = 0;
    double mean_ = 0;
    double m2_ = 0;
};

// The exact count, if the search finishes within a budget of steps or of
// time (whichever comes first); the steps it took and its time either way.
struct ExactRun {
    std::optional<std::int64_t> completions;  // none: the budget ran out
    std::int64_t steps = 0;
    double seconds = 0;
};
ExactRun count_exactly(SudokuBoard& board, std::int64_t step_budget,
                       std::chrono::steady_clock::time_point deadline);

// The probes' generator: splitmix64, the same on every platform.
using counting::Random;

// The pilot: each candidate of FINISH_CANDIDATES probes until its probes
// have taken `work` steps (their walks' and their exact searches'), and
// the candidate whose count has the least relative variance per step of
// work is chosen; where no probe of any reached a completion, the one
// whose steps have. A candidate with fewer than PILOT_PROBES probes within
// the work is not chosen; when none has so many, FINISH_AT is. The pilot's
// probes are no part of the estimate: the choice would bias them.
inline constexpr std::int64_t PILOT_PROBES = 16;
struct PilotChoice {
    std::int32_t finish_at = FINISH_AT;
};
PilotChoice choose_finish_at(SudokuBoard& board, Random& random, std::int64_t work);

// The completions and steps of the exact search below the current board
// from `at`, counted.
struct SubtreeCounter {
    std::int64_t steps = 0;
    std::int64_t found = 0;
    [[gnu::always_inline]] void on_step() { ++steps; }
    [[gnu::always_inline]] void on_solution(SudokuBoard&) { ++found; }
};

template <class Choose>
ProbeOutcome Prober::probe(Choose&& choose) {
    std::int32_t* const cells = board_.cells.get();
    const std::int32_t* const fixed = board_.fixed.get();
    const std::int32_t filled_before = board_.filled;
    std::array<std::int32_t, CELLS> placed{};  // the cells the path filled
    std::int32_t placed_count = 0;
    ProbeOutcome out;
    double product = 1;
    CellPosition at = first_;
    for (;;) {
        if (CELLS - board_.filled <= finish_at_) {
            if (const std::optional<SubtreeCount> exact = finish(at)) {
                out.exact_steps = exact->steps;
                out.exact_found = exact->found;
                out.steps += product * static_cast<double>(exact->steps);
                out.completions += product * static_cast<double>(exact->found);
                out.full_board = exact->found > 0;
                break;
            }
        }
        out.steps += product;
        std::int32_t& cell = cells[at.row * SIDE + at.col];
        std::int32_t fits[SIDE];
        std::int32_t degree = 0;
        board_.filled += 1;
        for (std::int32_t v = 1; v <= SIDE; ++v) {
            cell = v;
            if (check_placement<SIDE>(cells, at.row, at.col)) {
                fits[degree++] = v;
            }
        }
        out.degrees[static_cast<std::size_t>(out.depth++)] = static_cast<std::int8_t>(degree);
        placed[static_cast<std::size_t>(placed_count++)] = at.row * SIDE + at.col;
        if (board_.filled == CELLS || degree == 0) {
            out.full_board = board_.filled == CELLS && degree > 0;
            out.completions += out.full_board ? product * degree : 0.0;
            break;
        }
        cell = fits[choose(degree)];
        product *= degree;
        at = find_next<SIDE>(fixed, at.row, at.col);
    }
    for (std::int32_t i = 0; i < placed_count; ++i) {
        cells[placed[static_cast<std::size_t>(i)]] = 0;
    }
    board_.filled = filled_before;
    return out;
}

// The program: returns its exit status.
int run_estimate(int argc, char** argv);

// The options of its table, as --help and the manual page name them.
std::vector<counting::OptionName> option_names();

}  // namespace sudoku::estimate

#endif  // SUDOKU_ESTIMATE_H
