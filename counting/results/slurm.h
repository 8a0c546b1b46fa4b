// A Slurm run's jobs as squeue shows them, for count-with-slurm: DIR/jobs
// names every job the runs of DIR submitted (sbatch's id, one a line), and
// squeue says which of them are still queued, and which of those wait
// held or requeued. `queued` refuses a new submission while any is; `wait`
// (--wait) waits for the summing job, the status line shown meanwhile,
// then prints the total or says why there is none; status --queued tells
// the run as counting while any is queued.
#ifndef SUDOKU_RESULTS_SLURM_H
#define SUDOKU_RESULTS_SLURM_H

#include <cstdint>
#include <string>
#include <vector>

namespace sudoku::results {

struct Options;

// The script's status when squeue has not answered for --timeout seconds
// while --wait waits: the jobs' fate is not known here.
inline constexpr int RUN_EXIT_NO_ANSWER = 8;

// What squeue said of the jobs of DIR/jobs.
struct SlurmQueue {
    int refused = 0;       // DIR/jobs not a regular file of its own (said): the status
    bool answered = true;  // false: squeue failed, `words` its first line
    std::string words;
    std::vector<std::string> queued;  // the jobs of DIR that squeue shows
    std::int64_t held = 0;            // of them, pending while held or requeued
};

// squeue asked once about every job (its words on standard error kept in
// DIR/logs/squeue.err), when DIR/jobs names any.
SlurmQueue ask_squeue(const Options& options);

// queued: 0 when no job of DIR is queued; else RUN_EXIT_IN_USE, naming
// them, or saying that squeue cannot tell.
int queued_action(const Options& options);

// wait: the summing job --job waited for while squeue shows jobs of DIR,
// the status line on standard error every ten seconds (in place every two
// on a terminal); then DIR/total.txt on standard output (0), or
// DIR/failed.txt on standard error (RUN_EXIT_NO_TOTAL); RUN_EXIT_NO_ANSWER
// after --timeout seconds in which squeue did not answer.
int wait_action(const Options& options);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_SLURM_H
