// board_estimate, the program: its options, the exact attempt, the probes
// and the report. See estimate.h for the estimator.
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "estimate.h"
#include "owned_board.h"
#include "program.h"

namespace sudoku::estimate {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* USAGE =
    "Usage: board_estimate [--seconds T | --probes N] [--seed N] [--slots S]\n"
    "                      [--finish-at K] [--finish-steps B] BOARD\n";
constexpr const char* HELP =
    "Estimates, before a count, how many completions BOARD has, how many steps\n"
    "serial_solver's search takes over it and so how long its count takes, each\n"
    "with a 95 % interval, from random probes down the search's tree. A board\n"
    "whose search ends within half the time is counted exactly instead.\n"
    "\n"
    "  --seconds T     probe for T seconds in all (default 2; decimals allowed)\n"
    "  --probes N      N probes instead; with --seed, the same estimate again\n"
    "  --seed N        the probes' random seed (default: from the clock; printed)\n"
    "  --slots S       the time on S job slots too (default: this machine's cores)\n"
    "  --finish-at K   a probe counts exactly below a step with at most K open\n"
    "                  cells (default 24; 0: plain probes)\n"
    "  --finish-steps B  ... and only where that count ends within B steps\n"
    "                  (default 0: wherever it takes)\n"
    "\n"
    "Exit status: 0 estimated (or counted); 1 usage; 2 to 5 the board could not\n"
    "be loaded (as serial_solver); 6 no memory; 7 the output could not be written.\n";

// With --probes the exact attempt is bounded by steps, not time, so that a
// seed repeats the same report: some 0.1 s to 0.3 s of search.
constexpr std::int64_t EXACT_STEPS_WITH_PROBES = std::int64_t{1} << 24;
// The clock is read between rounds of this many probes.
constexpr std::int64_t PROBES_A_ROUND = 64;

const counting::Program& program() {
    static const counting::Program board_estimate("board_estimate", USAGE);
    return board_estimate;
}

struct Options {
    double seconds = 2.0;
    std::optional<std::int64_t> probes;
    std::optional<std::uint64_t> seed;
    std::int64_t slots = 0;  // 0: this machine's cores
    std::int32_t finish_at = FINISH_AT;
    std::int64_t finish_steps = FINISH_STEPS;
    const char* board = nullptr;
};

// A positive number of seconds, at most a year; decimals allowed.
std::optional<double> parse_seconds(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value > 0) || value > 31536000.0 ||
        text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    return value;
}

std::optional<int> parse_options(int argc, char** argv, Options& options) {
    static const option long_options[] = {
        {"seconds", required_argument, nullptr, 't'},
        {"probes", required_argument, nullptr, 'n'},
        {"seed", required_argument, nullptr, 's'},
        {"slots", required_argument, nullptr, 'j'},
        {"finish-at", required_argument, nullptr, 'k'},
        {"finish-steps", required_argument, nullptr, 'b'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    optind = 0;
    bool seconds_given = false;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1) {
        std::optional<std::int64_t> number;
        switch (c) {
            case 't':
                if (const std::optional<double> seconds = parse_seconds(optarg)) {
                    options.seconds = *seconds;
                    seconds_given = true;
                    break;
                }
                return program().usage_error(std::string("--seconds: not a number of seconds "
                                                         "above 0 and at most a year: ") +
                                             optarg);
            case 'n':
                if (!(options.probes = counting::parse_number(optarg, 1, 1000000000000))) {
                    return program().usage_error(
                        std::string("--probes: not a number from 1 to 10^12: ") + optarg);
                }
                break;
            case 's':
                if (!(number = counting::parse_number(optarg, 0, INT64_MAX))) {
                    return program().usage_error(std::string("--seed: not a number from 0 to "
                                                             "2^63 - 1: ") +
                                                 optarg);
                }
                options.seed = static_cast<std::uint64_t>(*number);
                break;
            case 'j':
                if (!(number = counting::parse_number(optarg, 1, 1000000))) {
                    return program().usage_error(
                        std::string("--slots: not a number from 1 to 1000000: ") + optarg);
                }
                options.slots = *number;
                break;
            case 'k':
                if (!(number = counting::parse_number(optarg, 0, CELLS))) {
                    return program().usage_error(
                        std::string("--finish-at: not a number from 0 to 81: ") + optarg);
                }
                options.finish_at = static_cast<std::int32_t>(*number);
                break;
            case 'b':
                if (!(number = counting::parse_number(optarg, 0, INT64_MAX))) {
                    return program().usage_error(
                        std::string("--finish-steps: not a number of steps: ") + optarg);
                }
                options.finish_steps = *number;
                break;
            case 'h': return program().help(HELP);
            case ':':
                return program().usage_error(std::string(argv[optind - 1]) + " needs a value");
            default:
                return program().usage_error(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (seconds_given && options.probes) {
        return program().usage_error("--seconds and --probes: one or the other");
    }
    if (argc - optind != 1) {
        return program().usage_error(argc - optind == 0 ? "no board" : "one board only");
    }
    options.board = argv[optind];
    return std::nullopt;
}

// A count as a person reads it: whole below a million, else in scientific
// form with three digits.
std::string count_text(double count) {
    char text[64];
    std::snprintf(text, sizeof text, count < 1e6 ? "%.0f" : "%.3g", count);
    return text;
}

// A duration in the unit a person reads, seconds to years.
std::string duration_text(double seconds) {
    char text[64];
    constexpr double MINUTE = 60;
    constexpr double HOUR = 60 * MINUTE;
    constexpr double DAY = 24 * HOUR;
    constexpr double YEAR = 365.25 * DAY;
    if (seconds < 0.001) {
        std::snprintf(text, sizeof text, "under 1 ms");
    } else if (seconds < 10) {
        std::snprintf(text, sizeof text, "%.2g s", seconds);
    } else if (seconds < 2 * MINUTE) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 2 * HOUR) {
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / MINUTE);
    } else if (seconds < 2 * DAY) {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / HOUR);
    } else if (seconds < 2 * YEAR) {
        std::snprintf(text, sizeof text, "%.0f days", seconds / DAY);
    } else {
        std::snprintf(text, sizeof text, seconds / YEAR < 1e6 ? "%.0f years" : "%.3g years",
                      seconds / YEAR);
    }
    return text;
}

std::int64_t machine_slots() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

void print_exact(const ExactRun& run) {
    std::printf("completions: %lld (exact: the search ended within the measuring time)\n",
                static_cast<long long>(*run.completions));
    std::printf("search steps: %lld (exact)\n", static_cast<long long>(run.steps));
    std::printf("time: %s on one core\n", duration_text(run.seconds).c_str());
}

struct Probed {
    Mean steps;
    Mean completions;
    double seconds = 0;
};

void print_estimate(const Options& options, std::uint64_t seed, const Probed& probed,
                    double steps_a_second) {
    const long long n = static_cast<long long>(probed.steps.count());
    std::printf("seed %llu: %lld probes in %s (repeat with --seed %llu --probes %lld)\n",
                static_cast<unsigned long long>(seed), n, duration_text(probed.seconds).c_str(),
                static_cast<unsigned long long>(seed), n);
    const Mean& found = probed.completions;
    if (found.mean() == 0) {
        std::printf("completions: no completion reached in %lld probes\n", n);
    } else {
        std::printf("completions: about %s, 95 %% interval %s to %s\n",
                    count_text(found.mean()).c_str(), count_text(found.low()).c_str(),
                    count_text(found.high()).c_str());
    }
    const Mean& steps = probed.steps;
    std::printf("search steps: about %s, 95 %% interval %s to %s\n",
                count_text(steps.mean()).c_str(), count_text(steps.low()).c_str(),
                count_text(steps.high()).c_str());
    const std::int64_t slots = options.slots > 0 ? options.slots : machine_slots();
    const double one_core = steps.mean() / steps_a_second;
    std::printf(
        "time: about %s on one core, about %s on %lld slots (%s search steps a second "
        "here)\n",
        duration_text(one_core).c_str(),
        duration_text(one_core / static_cast<double>(slots)).c_str(), static_cast<long long>(slots),
        count_text(steps_a_second).c_str());
}

int estimate(const Options& options, SudokuBoard& board) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.seconds));
    // The real search first, for up to half the time: a board it finishes
    // gets its exact count, and its pace is this board's step rate.
    const ExactRun exact =
        options.probes ? count_exactly(board, EXACT_STEPS_WITH_PROBES, Clock::time_point::max())
                       : count_exactly(board, INT64_MAX, start + (end - start) / 2);
    if (exact.completions) {
        print_exact(exact);
        return program().finish_output();
    }
    const double steps_a_second = static_cast<double>(exact.steps) / std::max(exact.seconds, 1e-9);
    const std::uint64_t seed =
        options.seed ? *options.seed
                     : static_cast<std::uint64_t>(
                           std::chrono::system_clock::now().time_since_epoch().count()) &
                           static_cast<std::uint64_t>(INT64_MAX);
    Random random(seed);
    Prober prober(board, options.finish_at, options.finish_steps);
    Probed probed;
    const Clock::time_point probing = Clock::now();
    auto choose = [&](std::int32_t degree) { return random.below(degree); };
    while (options.probes ? probed.steps.count() < *options.probes : Clock::now() < end) {
        for (std::int64_t i = 0;
             i < PROBES_A_ROUND && (!options.probes || probed.steps.count() < *options.probes);
             ++i) {
            const ProbeOutcome outcome = prober.probe(choose);
            probed.steps.add(outcome.steps);
            probed.completions.add(outcome.completions);
        }
    }
    probed.seconds = std::chrono::duration<double>(Clock::now() - probing).count();
    print_estimate(options, seed, probed, steps_a_second);
    return program().finish_output();
}

}  // namespace

int run_estimate(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options)) {
        return *status;
    }
    try {
        counting::OwnedBoard owned;
        const LoadStatus status = SudokuBoard_read_file(owned.board, options.board);
        if (status != LoadStatus::ok) {
            return program().fail(static_cast<int>(status), std::string(options.board) + ": " +
                                                                counting::load_failure(status));
        }
        return estimate(options, owned.board);
    } catch (const std::bad_alloc&) {
        return program().fail(SUDOKU_EXIT_NO_MEMORY, "no memory for the board");
    }
}

}  // namespace sudoku::estimate
