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
// - a board that the estimate counted exactly ends here, its total printed
//   (finish --by-estimate), with no job.
// Its messages carry the script's name, and its exit status is the
// script's (RUN_EXIT_*); on success it writes "ID TODO PARTS GROUPS WHERE"
// on descriptor 3 (WHERE: here for one job on this machine, hosts, or done
// when the total is printed), since standard output is the total's.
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

struct Prepared {
    std::string id;
    std::int64_t todo = 0;   // the parts still to count
    std::int64_t parts = 0;  // all of them
    std::int64_t groups = 0;
    bool one_here = false;
    bool done = false;
};

int prepare(const Options& options);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_PREPARE_H
