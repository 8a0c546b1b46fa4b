// board_estimate, the program: its options, the exact attempt, the probes
// and the report. See estimate.h for the estimator.
#include <sched.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "atomic_file.h"
#include "checks.h"
#include "command_line.h"
#include "cpus.h"
#include "duration.h"
#include "engine.h"
#include "estimate.h"
#include "estimate_record.h"
#include "layout.h"
#include "owned_board.h"
#include "part_check.h"
#include "program.h"
#include "progress_watch.h"
#include "state_version.h"

namespace sudoku::estimate {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* USAGE =
    "Usage: board_estimate [--seconds T | --probes N] [--seed N] [--slots S]\n"
    "                      [--engine band|plain] [--finish-at K] [--finish-steps B]\n"
    "                      [--brief] [--record FILE [--check-parts K [--check-seed S]]]\n"
    "                      BOARD\n";
constexpr const char* HELP =
    "Estimates, before a count, how many completions BOARD has and how long\n"
    "their count takes, and says what to run next. The band engine (batch_solver's)\n"
    "counts the board for half the time (up to four fifths where by then it has\n"
    "not begun to tell its time): a board it finishes is counted exactly.\n"
    "Otherwise random probes down serial_solver's search tree tell the\n"
    "completions and the plain search's steps, with a 95 % interval, and the\n"
    "engine's time is at least what its attempt took.\n"
    "\n"
    "  --seconds T     probe for T seconds in all (default 2; decimals allowed)\n"
    "  --probes N      N probes instead; with --seed, the same estimate again\n"
    "  --seed N        the probes' random seed (default: from the clock; printed)\n"
    "  --slots S       the time on S job slots too (default: the CPUs it may use)\n"
    "  --engine E      band (default) or plain: the search whose count is timed\n"
    "                  (plain: serial_solver's, whose search alone is tried)\n"
    "  --finish-at K   a probe counts exactly below a step with at most K open\n"
    "                  cells (default: chosen for the board by a pilot among 24,\n"
    "                  30, 36 and 42; 0: plain probes)\n"
    "  --finish-steps B  ... and only where that count ends within B steps\n"
    "                  (default 0: wherever it takes)\n"
    "  --brief         one line: the solutions, and the time on the slots\n"
    "  --record FILE   the estimate also written to FILE, for count_results\n"
    "  --check-parts K a board counted exactly gets K check parts (sub-boards\n"
    "                  that the plain search counts in a few steps), counted\n"
    "                  by the band engine, in the record, for the run's check\n"
    "  --check-seed S  their random seed (default: one of its own, recorded)\n"
    "\n"
    "Exit status: 0 estimated (or counted); 1 usage; 2 to 5 the board could not\n"
    "be loaded (as serial_solver); 6 no memory; 7 the output could not be written.\n";

// With --probes the plain search's exact attempt is bounded by steps, not
// time, so that a seed repeats the same report: some 0.3 s to 0.5 s of
// search. The engine's is bounded by time (half a second): whether it
// ends is no longer the same on every machine, but the probes are.
constexpr std::int64_t EXACT_STEPS_WITH_PROBES = std::int64_t{1} << 22;
constexpr double ENGINE_SECONDS_WITH_PROBES = 0.5;
// With the engine, the plain search's attempt (for its step rate) has this
// share of the time, after the engine's half.
constexpr double PLAIN_SHARE_AFTER_ENGINE = 0.125;
// The engine's share of the time; and how much longer it may go on where
// by then it has not told its time (its first band's states not yet
// counted long enough to reckon them), the count's start (the gathering,
// the lower bands' tables) having taken the share: up to ENGINE_STRETCH
// times the share, until the states have been counted for
// STATES_SAMPLE_SHARE of the share. (The bench's boards whose start took
// 1 s to 1.5 s on 15 threads were told only as "more than 1 s"; and the
// first states' pace tells too long a time: reckoned from a quarter of a
// second of them, a count of 4.6 s was told as 9.6 s, from half a second
// as 5.9 s.) The plain search's attempt then has at least
// PLAIN_SHARE_AT_LEAST. States counted for less than STATES_TRUSTED_SHARE
// of the share tell nothing: reckoned from 0.05 s of them, a count of 8 s
// was told as 32 s.
constexpr double ENGINE_SHARE = 0.5;
constexpr double ENGINE_STRETCH = 1.6;
constexpr double STATES_SAMPLE_SHARE = 0.5;
constexpr double STATES_TRUSTED_SHARE = 0.125;
constexpr double PLAIN_SHARE_AT_LEAST = 0.03125;
// The engine's threads in the attempt at most, and how often its progress
// is taken.
constexpr std::int64_t ENGINE_THREADS_AT_MOST = 256;
constexpr std::chrono::milliseconds ENGINE_SAMPLE{10};
// The command that counts comes next when the count takes less than a
// minute; past a year on the slots, the count is out of reach.
constexpr double ONE_JOB_SECONDS = 60;
constexpr double OUT_OF_REACH_SECONDS = 365.25 * 24 * 3600;
// The count script's parts a slot, as its default.
constexpr std::int64_t PARTS_PER_SLOT = 1000;
constexpr std::int64_t PARTS_AT_MOST = 1000000;
// With --probes the pilot gives each candidate this many steps of probes
// (some 0.1 s); with --seconds, a quarter of the probes' time in all.
constexpr std::int64_t PILOT_WORK_WITH_PROBES = std::int64_t{1} << 20;
// The pilot's random stream is its own, so that the probes' stream, and so
// the estimate, is the same whether the pilot ran or --finish-at was given.
constexpr std::uint64_t PILOT_STREAM = 0x5bd1e9955bd1e995ULL;
// The clock is read between rounds of this many probes.
constexpr std::int64_t PROBES_A_ROUND = 64;

counting::Program& program() {
    static counting::Program board_estimate("board_estimate", USAGE);
    return board_estimate;
}

struct Options {
    double seconds = 2.0;
    bool seconds_given = false;
    std::optional<std::int64_t> probes;
    std::optional<std::uint64_t> seed;
    std::int64_t slots = 0;       // 0: this machine's cores
    std::int32_t finish_at = -1;  // -1: chosen by the pilot
    std::int64_t finish_steps = FINISH_STEPS;
    bool brief = false;
    bool plain = false;  // --engine plain
    const char* record = nullptr;
    std::int64_t check_parts = 0;
    std::optional<std::uint64_t> check_seed;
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

using counting::Takes;

// The options, one row each (see command_line.h).
const counting::OptionRow<Options> OPTION_ROWS[] = {
    {"seconds", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         const std::optional<double> seconds = parse_seconds(text);
         o.seconds = seconds.value_or(0);
         o.seconds_given = true;
         return seconds ? std::string()
                        : std::string("--seconds: '") + text +
                              "' is not a number of seconds above 0 and at most a year";
     }},
    counting::number_row("probes", 1, 1000000000000, &Options::probes),
    counting::number_row("seed", 0, INT64_MAX, &Options::seed),
    counting::number_row("slots", 1, 1000000, &Options::slots),
    counting::number_row("finish-at", 0, CELLS, &Options::finish_at),
    counting::number_row("finish-steps", 0, INT64_MAX, &Options::finish_steps),
    counting::flag_row("brief", &Options::brief),
    {"engine", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         o.plain = std::strcmp(text, "plain") == 0;
         return o.plain || std::strcmp(text, "band") == 0
                    ? std::string()
                    : std::string("--engine: band or plain, not ") + text;
     }},
    counting::text_row("record", &Options::record),
    counting::number_row("check-parts", 1,
                         static_cast<std::int64_t>(format::ESTIMATE_CHECKS_AT_MOST),
                         &Options::check_parts),
    counting::number_row("check-seed", 0, INT64_MAX, &Options::check_seed),
};

std::optional<int> parse_options(int argc, char** argv, Options& options) {
    const counting::CommandLine line =
        counting::parse_command_line<Options>(argc, argv, OPTION_ROWS, options, program());
    if (const std::optional<int> status = counting::help_or_refusal(line, program(), HELP)) {
        return status;
    }
    if (options.seconds_given && options.probes) {
        return program().usage_error("--seconds and --probes: one or the other");
    }
    if (line.operands.size() != 1) {
        return program().usage_error(line.operands.empty() ? "no board" : "one board only");
    }
    if (options.check_parts > 0 && options.record == nullptr) {
        return program().usage_error(
            "--check-parts goes with --record: their counts are kept there");
    }
    if (options.check_seed && options.check_parts == 0) {
        return program().usage_error("--check-seed goes with --check-parts");
    }
    options.board = line.operands[0];
    return std::nullopt;
}

// A count as a person reads it: whole below a million, then in millions
// and billions, then in scientific form, with three digits.
std::string count_text(double count) {
    char text[64];
    if (count < 999999.5) {
        std::snprintf(text, sizeof text, "%.0f", count);
    } else if (count < 999.5e6) {
        std::snprintf(text, sizeof text, "%.3g million", count / 1e6);
    } else if (count < 999.5e9) {
        std::snprintf(text, sizeof text, "%.3g billion", count / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.3g", count);
    }
    return text;
}

using counting::about_duration;
using counting::duration_text;

// The CPUs this process may use, not every core of the machine: under
// taskset, a cgroup's cpuset or quota, the jobs get no more.
std::int64_t slots_of(const Options& options) {
    return options.slots > 0 ? options.slots : counting::usable_cpus();
}

// What a run found, in the form of the record, with the probes it took
// (0: counted exactly) and how long they took.
struct Found {
    format::EstimateRecord record;
    std::uint64_t seed = 0;
    std::int64_t probes = 0;
    double seconds = 0;               // of the probes
    std::int64_t exact_steps = 0;     // the plain search's, when it counted
    std::int32_t finish_at = 0;       // the probes' hand-over
    double effective = 0;             // the probes' effective number, by their counts
    double effective_steps = 0;       // ... and by their steps
    double engine_tried = 0;          // the seconds of the engine's attempt
    double engine_cpu = 0;            // ... and its CPU seconds
    std::int32_t engine_threads = 1;  // its threads
    // The count's time on its threads by how far the attempt came;
    // negative where that did not tell (the count then takes more than the
    // attempt's time).
    double engine_reckoned = -1;
    std::int32_t engine_layout = -1;  // the layout it counted in, when it ran
};

bool tells_interval(const Found& found) {
    return found.effective >= INTERVAL_EFFECTIVE_PROBES;
}

format::Interval interval_of(const Mean& mean) {
    return {mean.mean(), mean.low(), mean.high()};
}

format::Interval point(double value) {
    return {value, value, value};
}

// The plain search's time over the whole board on one core, by the estimate.
double plain_seconds(const format::EstimateRecord& r) {
    return r.steps.mean / r.steps_a_second;
}

const char* engine_name(const format::EstimateRecord& r) {
    return r.band ? "the band engine" : "the plain search";
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What to run next, by the count's time: one batch_solver under a minute,
// the count script over the slots, or nothing past a year on them. The
// band engine's time, where it did not end, is known only to be more than
// its attempt and (as a rule) less than the plain search's: past that
// bound of a minute, batch_solver says how far it has come.
std::string next_step(const Options& options, const Found& found) {
    const format::EstimateRecord& r = found.record;
    if (r.exact) {
        return "nothing more to count: this is the count";
    }
    const std::string board = options.board;
    const double plain = plain_seconds(r);
    if (plain < ONE_JOB_SECONDS) {
        return std::string(r.band ? "batch_solver " : "batch_solver --engine plain ") + board;
    }
    if (r.band) {
        return "batch_solver --progress " + board +
               " (it says how far it has come), or count-with-parallel.sh " + board +
               " over the slots";
    }
    const double on_slots = plain / static_cast<double>(r.slots);
    if (on_slots > OUT_OF_REACH_SECONDS) {
        return "out of reach: " + about_duration(on_slots) + " on " +
               plural(r.slots, "slot", "slots") +
               " (try the band engine: leave out --engine plain)";
    }
    const std::int64_t parts = std::min(r.slots * PARTS_PER_SLOT, PARTS_AT_MOST);
    return "count-with-parallel.sh " + board + " --engine plain --parts " + std::to_string(parts) +
           " (or count-with-slurm.sh on a cluster)";
}

// The band engine's time where its attempt did not end, on the threads it
// ran on (batch_solver's default for a board file): "about 9 s by the band
// engine on 15 threads", or "more than 1 s by the band engine on 15
// threads" where how far it came did not tell. (On the threads, not on
// one core: threads cost some CPU time each, 1.4 to 2.6 times one
// thread's in all on the bench's boards of a second or two, so their CPU
// seconds are not one thread's time.)
std::string engine_time_text(const Found& found) {
    const std::string threads =
        " by the band engine on " + (found.engine_threads == 1
                                         ? std::string("one thread")
                                         : plural(found.engine_threads, "thread", "threads"));
    if (found.engine_reckoned < 0) {
        return "more than " + duration_text(found.engine_tried) + threads;
    }
    return about_duration(found.engine_reckoned) + threads;
}

// The time line: counted, or the plain search's estimate, or for the band
// engine its bound from below beside the plain search's estimate.
std::string time_text(const Found& found) {
    const format::EstimateRecord& r = found.record;
    const std::string slots = plural(r.slots, "slot", "slots");
    if (r.exact) {
        return r.band ? duration_text(found.engine_tried) + " on " +
                            plural(found.engine_threads, "thread", "threads")
                      : duration_text(r.time.mean) + " on one core";
    }
    const double plain = plain_seconds(r);
    std::string plain_text = about_duration(plain) + " on one core, " +
                             about_duration(plain / static_cast<double>(r.slots)) + " on " + slots +
                             " (" + count_text(r.steps_a_second) + " search steps a second here)";
    if (!r.band) {
        return plain_text;
    }
    return engine_time_text(found) + "; the plain search: " + plain_text;
}

void print_report(const Options& options, const Found& found) {
    const format::EstimateRecord& r = found.record;
    const long long n = found.probes;
    if (r.exact) {
        std::printf("completions: %s (exact: counted by %s)\n",
                    counting::to_decimal(*r.count).c_str(), engine_name(r));
    } else if (r.completions.mean == 0) {
        std::printf("completions: rare: no probe reached one in %s (not a count of zero)\n",
                    plural(n, "probe", "probes").c_str());
    } else if (n < 2) {
        std::printf("completions: about %s (one probe: no interval)\n",
                    count_text(r.completions.mean).c_str());
    } else if (!tells_interval(found)) {
        std::printf("completions: about %s (too few probes for an interval)\n",
                    count_text(r.completions.mean).c_str());
    } else {
        std::printf("completions: about %s, 95 %% interval %s to %s\n",
                    count_text(r.completions.mean).c_str(), count_text(r.completions.low).c_str(),
                    count_text(r.completions.high).c_str());
    }
    std::printf("time: %s\n", time_text(found).c_str());
    std::printf("next: %s\n", next_step(options, found).c_str());
    if (r.exact) {
        if (!r.band) {
            std::printf("search steps: %lld (exact)\n", static_cast<long long>(found.exact_steps));
        }
        return;
    }
    // (One probe has no spread to tell an interval by; probes whose
    // effective number is small have one that cannot be trusted.)
    std::printf(
        "search steps: about %s%s\n", count_text(r.steps.mean).c_str(),
        n < 2 ? " (one probe: no interval)"
        : found.effective_steps >= INTERVAL_EFFECTIVE_PROBES
            ? (", 95 % interval " + count_text(r.steps.low) + " to " + count_text(r.steps.high))
                  .c_str()
            : " (too few probes for an interval)");
    const unsigned long long seed = found.seed;
    std::printf("probes: seed %llu, %s (%.1f effective) in %s, ", seed,
                plural(n, "probe", "probes").c_str(), found.effective,
                duration_text(found.seconds).c_str());
    if (found.finish_at > 0) {
        std::printf("exact below %d open cells", found.finish_at);
    } else {
        std::printf("no exact finish");
    }
    std::printf(" (repeat with --seed %llu --probes %lld --finish-at %d)\n", seed, n,
                found.finish_at);
}

// A count to two digits: a third would claim more than a short estimate
// knows.
double two_digits(double count) {
    if (count < 1) {
        return count;
    }
    const double unit = std::pow(10.0, std::floor(std::log10(count)) - 1);
    return std::max(1.0, std::round(count / unit) * unit);
}

// One line, for the counting scripts to pass on beside a count: "about 2.6
// million solutions; about 40 s on 15 slots", with the count's interval
// where it is wide ("about 1700 solutions (95 %: 400 to 3000); ..."); with
// the band engine, "...; more than 1 s by the band engine, about 40 s by
// the plain search on 15 slots".
void print_brief(const Found& found) {
    const format::EstimateRecord& r = found.record;
    if (r.exact) {
        std::printf("%s solution%s (exact: counted here in %s)\n",
                    counting::to_decimal(*r.count).c_str(),
                    *r.count == counting::UInt128(1) ? "" : "s",
                    duration_text(r.band ? found.engine_tried : r.time.mean).c_str());
        return;
    }
    const double on_slots = plain_seconds(r) / static_cast<double>(r.slots);
    const format::Interval& count = r.completions;
    if (count.mean == 0) {
        std::printf("rare: no solution reached in %s",
                    plural(found.probes, "probe", "probes").c_str());
    } else {
        std::printf("about %s solutions", count_text(two_digits(count.mean)).c_str());
        if (!tells_interval(found)) {
            std::printf(" (too few probes for an interval)");
        } else if (count.high - count.mean > count.mean / 4) {
            std::printf(" (95 %%: %s to %s)", count_text(two_digits(count.low)).c_str(),
                        count_text(two_digits(count.high)).c_str());
        }
    }
    if (r.band) {
        std::printf("; %s, %s by the plain search on %s\n", engine_time_text(found).c_str(),
                    about_duration(on_slots).c_str(), plural(r.slots, "slot", "slots").c_str());
        return;
    }
    std::printf("; %s on %s\n", about_duration(on_slots).c_str(),
                plural(r.slots, "slot", "slots").c_str());
}

// The CPU seconds of this process so far (its threads' all).
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether an attempt at its deadline goes on (to its stretched one): while
// its states have not been counted for `sample` seconds and may still
// tell its time.
bool goes_on(const engine::Progress& progress, const engine::Reckoning& last, double sample) {
    switch (progress.phase) {
        case engine::Progress::Phase::gathering:
        case engine::Progress::Phase::tables: return true;
        case engine::Progress::Phase::states:
            return progress.passes == 1 && (last.left < 0 || progress.phase_seconds < sample);
        case engine::Progress::Phase::idle: break;
    }
    return false;
}

// The band engine's attempt until `deadline`, or on to `stretched` where
// it has not told its time by then (goes_on), on the CPUs this process may
// use (at most the slots): the count, or nothing, with in `found` the time
// it took and, where it did not end, the count's time by how far it came.
// A thread of its own takes the engine's progress every ENGINE_SAMPLE and
// reckons it (progress_watch.h): once the first band's states are being
// counted, their pace tells the time left (their first counts fill the
// tables that the later ones read, so the start is the slowest part: see
// progress_watch.h); before, it is known only to take more than the
// attempt.
std::optional<counting::UInt128> engine_attempt(const SudokuBoard& board,
                                                Clock::time_point deadline,
                                                Clock::time_point stretched, Found& found) {
    // (The memory of batch_solver's count, so that the attempt takes the
    // way below the first band that the count it times takes: with a
    // quarter of it, a board of 2.2 s took the search way and was told as
    // 32 s.)
    engine::EngineOptions engine_options;
    engine_options.memory_bytes = engine::default_memory_bytes();
    engine_options.threads = static_cast<std::int32_t>(std::max<std::int64_t>(
        1, std::min<std::int64_t>(
               {found.record.slots, counting::usable_cpus(), ENGINE_THREADS_AT_MOST})));
    found.engine_threads = engine_options.threads;
    engine::Engine engine(engine_options);
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    engine::Reckoning last;
    const Clock::time_point start = Clock::now();
    const double cpu_start = process_cpu_seconds();
    const double share = std::chrono::duration<double>(deadline - start).count();
    const double sample = share * STATES_SAMPLE_SHARE;
    double states_seconds = 0;  // of the states, at the last reckoning
    std::thread watcher([&] {
        engine::ProgressWatch watch;
        std::unique_lock lock(mutex);
        bool stopped = false;
        for (auto at = start + ENGINE_SAMPLE; !ended_cv.wait_until(lock, at, [&] { return ended; });
             at += ENGINE_SAMPLE) {
            const engine::Progress progress = engine.progress();
            if (progress.phase != engine::Progress::Phase::idle) {
                last = watch.take(progress);
                states_seconds =
                    progress.phase == engine::Progress::Phase::states ? progress.phase_seconds : 0;
            }
            if (!stopped && at >= deadline && !goes_on(progress, last, sample)) {
                engine.stop();
                stopped = true;
            }
        }
    });
    const std::optional<counting::UInt128> count =
        engine.count_until(board.cells.get(), std::max(deadline, stretched));
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    ended_cv.notify_one();
    watcher.join();
    found.engine_tried = std::chrono::duration<double>(Clock::now() - start).count();
    found.engine_cpu = process_cpu_seconds() - cpu_start;
    found.engine_layout = engine.stats().layout;
    if (!count && last.left >= 0 && states_seconds >= share * STATES_TRUSTED_SHARE) {
        found.engine_reckoned = std::max(found.engine_tried, last.seconds + last.left);
    }
    return count;
}

// The time of the estimate: from its start to its end, and a share of it.
struct Span {
    Clock::time_point start = Clock::now();
    Clock::time_point end;
    explicit Span(double seconds)
        : end(start +
              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {
    }
    Clock::time_point at(double share) const {
        return start + std::chrono::duration_cast<Clock::duration>((end - start) * share);
    }
};

// The band engine, for half the time (with --probes, half a second), or
// on for up to ENGINE_STRETCH times that where by then it has not told its
// time: true when it counted the board, whose exact count `found` then
// holds.
bool count_by_engine(const Options& options, const SudokuBoard& board, const Span& span,
                     Found& found) {
    const Clock::time_point now = Clock::now();
    const Clock::duration share =
        options.probes ? std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(ENGINE_SECONDS_WITH_PROBES))
                       : span.at(ENGINE_SHARE) - now;
    const std::optional<counting::UInt128> count = engine_attempt(
        board, now + share,
        now + std::chrono::duration_cast<Clock::duration>(share * ENGINE_STRETCH), found);
    if (!count) {
        return false;
    }
    found.record.exact = true;
    found.record.count = count;
    found.record.completions = point(counting::to_double(*count));
    found.record.steps = point(0);
    found.record.steps_a_second = 1;
    found.record.time = point(found.engine_cpu);
    return true;
}

// The plain search, for up to half the time (or an eighth after the
// engine's half, at least a thirty-second after its end): its pace is this board's step rate; true
// when it counted the board.
bool count_by_plain_search(const Options& options, SudokuBoard& board, const Span& span,
                           Found& found) {
    const ExactRun exact =
        options.probes
            ? count_exactly(board, EXACT_STEPS_WITH_PROBES, Clock::time_point::max())
            : count_exactly(
                  board, INT64_MAX,
                  found.record.band
                      ? std::max(span.at(ENGINE_SHARE + PLAIN_SHARE_AFTER_ENGINE),
                                 Clock::now() + (span.at(PLAIN_SHARE_AT_LEAST) - span.start))
                      : span.at(0.5));
    // (At least a step a second, so that a board with no step has a rate.)
    found.record.steps_a_second =
        std::max(1.0, static_cast<double>(exact.steps) / std::max(exact.seconds, 1e-9));
    if (!exact.completions) {
        return false;
    }
    found.record.exact = true;
    found.record.count = counting::UInt128(static_cast<std::uint64_t>(*exact.completions));
    found.record.completions = point(static_cast<double>(*exact.completions));
    found.record.steps = point(static_cast<double>(exact.steps));
    // (Counted by the plain search after the engine gave up: its time.)
    found.record.band = false;
    found.record.time = point(exact.seconds);
    found.exact_steps = exact.steps;
    return true;
}

// The pilot's choice of where the probes finish, unless --finish-at.
std::int32_t finish_at_of(const Options& options, SudokuBoard& board, const Span& span,
                          const Found& found) {
    if (options.finish_at >= 0) {
        return options.finish_at;
    }
    const double left = std::chrono::duration<double>(span.end - Clock::now()).count();
    const std::int64_t work =
        options.probes
            ? PILOT_WORK_WITH_PROBES
            : static_cast<std::int64_t>(std::max(0.0, left) / 4 * found.record.steps_a_second /
                                        static_cast<double>(FINISH_CANDIDATES.size()));
    Random pilot_random(found.seed ^ PILOT_STREAM);
    return choose_finish_at(board, pilot_random, work).finish_at;
}

// Knuth's probes until the end (or --probes of them), and what they tell.
void probe(const Options& options, SudokuBoard& board, const Span& span, Found& found) {
    Random random(found.seed);
    Prober prober(board, found.finish_at, options.finish_steps);
    Mean steps;
    Mean completions;
    const Clock::time_point probing = Clock::now();
    auto choose = [&](std::int32_t degree) { return random.below(degree); };
    // (At least one round, however late: a machine so loaded that the
    // exact attempt and the pilot took all the time still gets an estimate.)
    while (options.probes ? steps.count() < *options.probes
                          : steps.count() == 0 || Clock::now() < span.end) {
        for (std::int64_t i = 0;
             i < PROBES_A_ROUND && (!options.probes || steps.count() < *options.probes); ++i) {
            const ProbeOutcome outcome = prober.probe(choose);
            steps.add(outcome.steps);
            completions.add(outcome.completions);
        }
    }
    found.seconds = std::chrono::duration<double>(Clock::now() - probing).count();
    found.probes = steps.count();
    found.record.completions = interval_of(completions);
    found.record.steps = interval_of(steps);
    found.effective = completions.effective_count();
    found.effective_steps = steps.effective_count();
}

// The count's time by the probes: the plain search's at this board's step
// rate; the band engine's more than its attempt took, and (the plain
// search being its bound) less than the plain search's.
format::Interval time_of(const Found& found) {
    const double rate = found.record.steps_a_second;
    const format::Interval plain_time = {found.record.steps.mean / rate,
                                         found.record.steps.low / rate,
                                         found.record.steps.high / rate};
    if (!found.record.band) {
        return plain_time;
    }
    // (Seconds on one core, as the record keeps them: the engine's on its
    // threads times their number, which the time on the record's slots
    // divides again.)
    const double threads = static_cast<double>(found.engine_threads);
    const double low = found.engine_tried * threads;
    const double mean = found.engine_reckoned >= 0 ? found.engine_reckoned * threads : low;
    return {mean, low, std::max(mean, plain_time.high)};
}

Found estimate(const Options& options, SudokuBoard& board) {
    const Span span(options.seconds);
    Found found;
    found.record.slots = slots_of(options);
    found.record.band = !options.plain;
    if ((found.record.band && count_by_engine(options, board, span, found)) ||
        count_by_plain_search(options, board, span, found)) {
        return found;
    }
    found.seed = options.seed ? *options.seed
                              : static_cast<std::uint64_t>(
                                    std::chrono::system_clock::now().time_since_epoch().count()) &
                                    static_cast<std::uint64_t>(INT64_MAX);
    found.finish_at = finish_at_of(options, board, span, found);
    probe(options, board, span, found);
    found.record.time = time_of(found);
    return found;
}

// Check parts of the board (checks.h), once it was counted exactly, each
// counted by the band engine in the layout of its count: the engine that
// gave the count gives theirs, which the run holds against the plain
// search before the count stands. Their bound of steps is that of a run of
// this board's time.
void count_checks(const Options& options, const SudokuBoard& board, Found& found) {
    if (!found.record.exact) {
        return;
    }
    std::array<std::int32_t, 81> cells{};
    std::copy(board.cells.get(), board.cells.get() + 81, cells.begin());
    found.record.check_seed = options.check_seed
                                  ? *options.check_seed
                                  : static_cast<std::uint64_t>(std::random_device{}()) >> 1;
    const double rate =
        found.record.band ? checks::PLAIN_STEPS_A_SECOND : found.record.steps_a_second;
    found.record.check_steps = checks::check_steps_for(
        found.record.time.mean + checks::RUN_START_SECONDS, rate, options.check_parts);
    engine::EngineOptions engine_options;
    engine_options.memory_bytes = engine::default_memory_bytes();
    engine::Engine engine(engine_options);
    const std::int32_t layout =
        found.engine_layout >= 0 ? found.engine_layout : counting::choose_layout(cells.data());
    for (const checks::CheckPart& part :
         checks::make_check_parts(cells, layout, options.check_parts, *found.record.check_seed,
                                  found.record.check_steps)) {
        found.record.checks.push_back(
            {part.name, part.spec, part.cells, engine.count(part.cells.data(), part.spec.layout)});
    }
}

int report(const Options& options, const Found& found) {
    if (options.record != nullptr) {
        if (const std::optional<std::string> why =
                counting::write_atomically(options.record, format::estimate_text(found.record))) {
            return program().fail(counting::PROGRAM_EXIT_OUTPUT,
                                  std::string(options.record) + ": cannot be written: " + *why);
        }
    }
    if (options.brief) {
        print_brief(found);
    } else {
        print_report(options, found);
    }
    return program().finish_output();
}

}  // namespace

namespace {

int run_estimate_guarded(int argc, char** argv) {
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
        Found found = estimate(options, owned.board);
        if (options.check_parts > 0) {
            count_checks(options, owned.board, found);
        }
        return report(options, found);
    } catch (const std::bad_alloc&) {
        return program().fail(SUDOKU_EXIT_NO_MEMORY, "no memory for the board");
    }
}

}  // namespace

int run_estimate(int argc, char** argv) {
    return program().run([&] { return run_estimate_guarded(argc, argv); });
}

std::vector<counting::OptionName> option_names() {
    return counting::option_names<Options>(OPTION_ROWS);
}

}  // namespace sudoku::estimate
