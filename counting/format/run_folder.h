// The layout of a split and of a run folder: the names that board_splitter,
// count_results and the counting scripts agree on. The scripts learn them
// from count_results, never spell them on their own.
//
//   DIR/engine               the script that made the run
//   DIR/lock                 the lock, and the run that holds it (lock_record.h)
//   DIR/parts/               the split (board_splitter's OUTDIR):
//     split.record             its record, written last
//     parts.tsv                the manifest
//     parts.lines              the parts, one line each (--stream), or
//     part-N.txt               a board file each
//   DIR/results/*.tsv        the result lines of the jobs
//   DIR/dropped/             result lines taken out (--recount-host)
//   DIR/estimate             board_estimate's estimate, made before the count
//   DIR/checks               the check parts sent to the jobs (check_record.h)
//   DIR/total                the run's end, once it has one (total_record.h)
//   DIR/total.txt            a Slurm run's total line, or
//   DIR/failed.txt           why it has none (count_results finish-run)
//   DIR/logs/                the logs of the run and of its jobs
//     verify.lines             the parts counted again before the sum,
//     verify.plain             the least of them, for the plain search,
//     verify.tsv               and their recounts
//     checks.lines             check parts counted here, and
//     checks.tsv               their counts
//     programs                 the programs of the run: "NAME PATH DIGEST" each
#ifndef SUDOKU_FORMAT_RUN_FOLDER_H
#define SUDOKU_FORMAT_RUN_FOLDER_H

namespace sudoku::format {

inline constexpr const char* SPLIT_RECORD_NAME = "split.record";
inline constexpr const char* SPLIT_MANIFEST_NAME = "parts.tsv";
inline constexpr const char* SPLIT_STREAM_NAME = "parts.lines";
inline constexpr const char* RUN_SPLIT_FOLDER = "parts";
inline constexpr const char* RUN_RESULTS_FOLDER = "results";
inline constexpr const char* RUN_DROPPED_FOLDER = "dropped";
inline constexpr const char* RUN_RESULTS_SUFFIX = ".tsv";
inline constexpr const char* RUN_ESTIMATE_NAME = "estimate";
inline constexpr const char* RUN_LOGS_FOLDER = "logs";
inline constexpr const char* RUN_VERIFY_LINES = "verify.lines";
inline constexpr const char* RUN_VERIFY_PLAIN = "verify.plain";
inline constexpr const char* RUN_VERIFY_RESULTS = "verify.tsv";
inline constexpr const char* RUN_CHECKS_NAME = "checks";
inline constexpr const char* RUN_TOTAL_NAME = "total";
inline constexpr const char* RUN_CHECK_LINES = "checks.lines";
inline constexpr const char* RUN_CHECK_RESULTS = "checks.tsv";
inline constexpr const char* RUN_PROGRAMS = "programs";
inline constexpr const char* RUN_ENGINE_NAME = "engine";
inline constexpr const char* RUN_LOCK_NAME = "lock";
// A Slurm run's end, as its summing job leaves it for the script and the
// user: the total line, or the reasons there is none.
inline constexpr const char* RUN_TOTAL_TEXT = "total.txt";
inline constexpr const char* RUN_FAILED_TEXT = "failed.txt";

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_RUN_FOLDER_H
