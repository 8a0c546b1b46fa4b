// count_results status: the words of --status on a run folder (its end,
// if it has one, then one line of figures, then the programs of the run)
// and the status line that count-with-slurm --wait shows meanwhile. The
// figures and the time left are told here alone; the scripts print what
// this prints.
#ifndef SUDOKU_RESULTS_STATUS_H
#define SUDOKU_RESULTS_STATUS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lock_record.h"

namespace sudoku::results {

struct Options;

// What the status line is made of.
struct StatusFigures {
    std::int64_t counted = 0;  // parts with a count
    std::int64_t failed = 0;   // parts whose every result failed
    std::int64_t missing = 0;  // parts with no result
    bool running = false;      // a run is counting ("pending"; else "missing")
    bool tell_left = true;     // the time left may be told
    // The run that holds (or held) the folder (lock_record.h): its start
    // and the parts counted when it began; none when the lock says none.
    std::optional<std::int64_t> start;
    std::int64_t counted_before = 0;
    // The estimate's seconds of the whole count on its slots.
    std::optional<std::int64_t> estimate_seconds;
    std::int64_t now = 0;

    std::int64_t parts() const { return counted + failed + missing; }
};

// A span of time in words: "3 years" (from two years on), "4d 05h 06m",
// "1h 02m 03s", "4m 05s", "6s".
std::string duration_text(std::int64_t seconds);

// "C of N parts counted, F failed, P pending" while running (else "...,
// M missing"; P and M are the parts without a result); then "; the run started D ago" when the
// start is known and, while running with parts left and the time left may be told, the time left:
// measured from the parts this run has counted once a twentieth of them have ended (or one, without
// an estimate), else from the estimate
// (", about D left by the estimate", or ", longer than the estimate (D)").
// No line end.
std::string status_line(const StatusFigures& figures);

// Whether a process holds a flock on the file at PATH, as the kernel lists
// the locks (/proc/locks), without taking one.
bool lock_held(const std::filesystem::path& path);

// How a run that holds the folder is named in a refusal: "the run started
// 2027-01-02 03:04:05 by pid P on HOST", then ", which is alive", ", which
// is gone: what it started (GNU parallel, its jobs) still holds the
// folder", or " (another machine: whether it is alive is not known
// here)"; from the lock's record, or as a run not yet recorded there.
std::string describe_holder(const std::optional<format::LockRecord>& lock,
                            const std::string& this_host, bool alive);

// hold: the run folder's lock, which the script opened on descriptor 9
// and keeps for the whole run, checked to be the file at DIR/lock (one
// name, a regular file) and locked (flock, on the script's open file, so
// that it outlives this process), then the record of a run that begins now
// written there: process --pid on this machine, --counted parts counted.
// RESULTS_EXIT_IN_USE, naming the holder, when another run holds it.
int hold(const Options& options);

// holder: describe_holder of the run that DIR/lock names, on standard
// output.
int holder(const Options& options);

// The status action's words into `text`; 0, or the status of the failure
// that it said.
int status_text(const Options& options, std::string& text);

// The status action: DIR must hold a whole split. Prints the end, if any
// ("finished: T solutions (counted by the jobs)"), the status line, and
// the programs of DIR/logs/programs; with --line, the status line only.
// Running: as --running or --stopped say, or (--queued) while squeue shows
// jobs of DIR (slurm.h), else while DIR/lock is held.
int status_action(const Options& options);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_STATUS_H
