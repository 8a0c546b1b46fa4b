// The choice of a count by the band engine: where it runs and in how many
// parts. A job of the band engine counts on every CPU of its host
// (batch_solver --threads 0) and builds its tables once for all its parts,
// so a host runs one job at a time; a board that the estimate says is
// quick here is one part, counted by one job on this machine, and any
// other is cut into a few parts a host, so that a slow host or a lost job
// costs a fraction of the run. count_results prepare asks it for the
// scripts.
#ifndef SUDOKU_RESULTS_CHOICE_H
#define SUDOKU_RESULTS_CHOICE_H

#include <cstdint>
#include <optional>
#include <string>

namespace sudoku::results {

struct Options;

// A board whose estimated time on this machine's cores is under this is
// one part, counted by one job here.
inline constexpr double ONE_JOB_SECONDS = 30;
// Otherwise: parts a host by default (a job slot's group holds them all).
inline constexpr std::int64_t PARTS_A_HOST = 4;

struct ChoiceInput {
    std::int64_t hosts = 1;  // the hosts (or nodes) that count
    std::int64_t slots = 1;  // the jobs at once of the whole run
    bool parts_given = false;
    bool split_made = false;  // the folder holds a whole split already
    // The estimate's time of the count on one core, and the cores here;
    // none when no estimate was made.
    std::optional<double> seconds_on_one_core;
    // Where the estimate could tell only that it takes more than some
    // seconds on one core (its engine's attempt ended before the first
    // band's states): those; the board is then spread.
    std::optional<double> more_than_on_one_core;
    std::int64_t cores_here = 1;
};

struct Choice {
    std::optional<std::int64_t> parts;  // to ask of the splitter; none: given, or a split is there
    std::int64_t groups = 0;            // the groups of the jobs (a task each, under Slurm)
    bool one_here = false;              // one job, on this machine
    std::string said;                   // what to say on standard error ("" for nothing)
};

// The choice for the band engine: one part and one job here when the
// estimate says under ONE_JOB_SECONDS on this machine's cores (said), else
// PARTS_A_HOST parts a host (said when there is no estimate); the groups:
// one a slot, so that a job counts its parts in one process and builds its
// tables once (a lost job costs the parts of its group that it had not yet
// counted: each part's result line is kept as it comes).
Choice choose(const ChoiceInput& input);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_CHOICE_H
