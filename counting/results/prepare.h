// prepare: a run of count-with-parallel or count-with-slurm between holding
// its folder (hold) and starting its jobs, in one call. In order:
// - DIR/logs/programs names each program of the run by its path and digest;
// - a board that is not a regular file (a pipe) is read once, into
//   DIR/logs/board, which the run uses from then on;
// - board_estimate's short estimate on the run's slots, said on one line
//   and kept in DIR, unless --no-estimate;
// - the parts and groups chosen (choice.h), the split made where DIR holds
//   none, the results of --host dropped (--recount-host);
// - the part lines still to count, grouped for the jobs (plan), and the
//   run's record in the lock naming the parts counted when it began;
// - for Slurm, DIR/exec.sh, which starts its jobs, and their logs checked;
// - a board that the estimate counted exactly ends here, its total printed
//   (finish --by-estimate), with no job.
// Its messages carry the script's name, and its exit status is the
// script's (RUN_EXIT_*); on success it writes "ID TODO PARTS GROUPS WHERE
// JOBS" on descriptor 3 (GROUPS: the tasks of a Slurm run; WHERE: here for
// one job on this machine, hosts, or done when the total is printed; JOBS:
// GNU parallel's jobs a host, - for its own), since standard output is the
// total's.
#ifndef SUDOKU_RESULTS_PREPARE_H
#define SUDOKU_RESULTS_PREPARE_H

#include <cstdint>
#include <string>

namespace sudoku::results {

struct Options;

// The scripts' exit statuses.
inline constexpr int RUN_EXIT_NO_TOTAL = 1;     // some parts have no count
inline constexpr int RUN_EXIT_USAGE = 2;        // a folder that cannot be used
inline constexpr int RUN_EXIT_SPLIT = 3;        // the board could not be split
inline constexpr int RUN_EXIT_OTHER_BOARD = 6;  // the folder holds another board's split
inline constexpr int RUN_EXIT_IN_USE = 7;       // another run holds the folder

// The estimate beside a count (board_estimate --brief) takes this many
// seconds: half of it the band engine's attempt (a board it ends gets its
// exact count), the rest the plain search's pace and random probes, whose
// spread is then some 10 % on the bench boards' steps (bench/results/).
inline constexpr const char* ESTIMATE_SECONDS = "0.4";
// The check parts of a count by the band engine: each job group starts
// with one, and finish counts each again with the plain search (some 6 ms
// each).
inline constexpr std::int64_t RUN_CHECK_PARTS = 4;
// A board read whole into the run's copy: a board file is a few hundred
// bytes; what goes on past this is no board.
inline constexpr std::size_t BOARD_BYTES_AT_MOST = 1 << 20;
inline constexpr int FIELDS_DESCRIPTOR = 3;

// The defaults of the parts and the jobs, from bench/results/: with GNU
// parallel a part costs a few us and a job some 10 ms, so 1000 parts a slot
// keep the largest part small at some 0.03 s; under Slurm a task costs the
// scheduler about a second of start-up, and two tasks for each CPU of the
// cluster keep every CPU busy to the end, 50 parts a task evening out the
// shares. At most the splitter's own default bound of parts, so that a
// large --jobs or --tasks gives fewer parts a slot, not a refusal of a
// --parts never given.
inline constexpr std::int64_t PARTS_A_SLOT = 1000;
inline constexpr std::int64_t PARTS_A_TASK = 50;
inline constexpr std::int64_t TASKS_A_CPU = 2;
inline constexpr std::int64_t TASKS_AT_MOST = 1000;
inline constexpr std::int64_t DEFAULT_PARTS_AT_MOST = 1000000;

// What the launcher's rules make of the run's hosts (launch_of).
struct Launch {
    std::int64_t jobs = 0;   // GNU parallel's jobs at once a host; 0: its own
    std::int64_t tasks = 0;  // the tasks of a Slurm array; 0: as the choice says
    std::int64_t slots = 1;  // the jobs at once of the whole run
    std::int64_t estimate_slots = 1;
    std::int64_t parts_default = 1;
};

struct Prepared {
    std::string id;
    std::int64_t todo = 0;    // the parts still to count
    std::int64_t parts = 0;   // all of them
    std::int64_t groups = 0;  // the tasks of a Slurm run
    std::int64_t jobs = 0;    // GNU parallel's jobs a host; 0: its own
    bool one_here = false;
    bool done = false;
};

int prepare(const Options& options);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_PREPARE_H
