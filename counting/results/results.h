// count_results: the counting scripts' helper for a run folder, called
// three times in a run (count-common.sh). `plan`, as the folder is opened:
// where the programs keep the run's files, the split's id, what the
// estimate says. `plan` again, once the split is made, before the jobs:
// the split checked against the board (walked once, here), what the stored
// results say, and the parts still to count grouped for the jobs.
// `finish`, after them: the split checked against plan's id (its parts
// taken from the manifest, not walked again), some parts counted again
// here, and the exact sum. Besides: `drop`, the results of a host taken
// out (--recount-host), and `plan --tally` for each status line (--status,
// count-with-slurm --wait) and for an interrupted run. The tally is in
// tally.h, the grouping of the parts in planner.h.
#ifndef SUDOKU_RESULTS_H
#define SUDOKU_RESULTS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "planner.h"
#include "tally.h"

namespace sudoku::results {

// The lines of `input` ("NAME ..." part lines, line ends included) whose
// part has no count in `tally`, grouped for the jobs by write_groups.
std::optional<Pending> write_pending(const Tally& tally, std::string_view input,
                                     const Grouping& grouping, std::FILE* out,
                                     std::FILE* queue = nullptr,
                                     const std::vector<std::string>& check_lines = {});

// The command-line program: returns its exit status.
int run_results(int argc, char** argv);

// The options of its table, as --help names them.
std::vector<counting::OptionName> option_names();

// The most parts a split may have (board_splitter's bound of --max-parts):
// a record that claims more is refused.
inline constexpr std::int64_t PARTS_AT_MOST = 1000000000;

// What plan prints: these fields, each ended by NUL (a folder's name may
// hold a line end), "" where the folder holds nothing to say. (A script
// reads them by number: new ones go last.)
enum PlanField : std::size_t {
    PLAN_SPLIT_FOLDER,      // board_splitter's OUTDIR
    PLAN_STREAM,            // the split's stream of part lines
    PLAN_RESULTS_FOLDER,    // where the jobs' results files go
    PLAN_RESULTS_SUFFIX,    // the end of their names
    PLAN_DROPPED_FOLDER,    // where drop keeps what it takes out
    PLAN_ESTIMATE_FILE,     // board_estimate's record of its estimate
    PLAN_VERSION,           // the version of the split's record
    PLAN_ID,                // the split's id: the digest of a whole record
    PLAN_ESTIMATE_SECONDS,  // the estimated seconds of the count on its slots
    PLAN_ESTIMATE_COUNT,    // the estimate's count when exact (and, where the run
                            // has check parts, they are counted in it), else "-"
    PLAN_COUNTED,           // with --board or --tally: the parts counted,
    PLAN_FAILED,            //   those whose results failed,
    PLAN_MISSING,           //   those without a result
    PLAN_LINES,             // with --out: the part lines written
    PLAN_CHECKS,            // with --check-parts: the check parts made
    PLAN_TOTAL,             // the folder's total, once a run has given one
    PLAN_TOTAL_BY,          //   and who counted it: jobs or estimate
    PLAN_CHECKS_FILE,       // the record of the run's check parts
    PLAN_FIELDS,
};

// Exit statuses besides 0, 1 (usage), the board's load statuses (2 to 5),
// 6 (no memory) and 7 (output not written: counting::PROGRAM_EXIT_OUTPUT),
// as in the other programs.
// Only the scripts call this program; they act on these.
inline constexpr int RESULTS_EXIT_NO_RECORD = 13;      // no whole record of the split in DIR
inline constexpr int RESULTS_EXIT_MISMATCH = 14;       // not the split of the board, or changed
inline constexpr int RESULTS_EXIT_OTHER_VERSION = 15;  // a record of another version
inline constexpr int RESULTS_EXIT_UNREADABLE = 16;     // a results file or the input not read
inline constexpr int RESULTS_EXIT_NO_TOTAL = 17;  // finish: some part without a count, or too large
// A file of DIR that is not a regular file of its own (a link, a FIFO, a
// device, a file with a second name) or is larger than its format allows
// (counting::read_regular): refused, naming it.
inline constexpr int RESULTS_EXIT_REFUSED = 18;
// hold: another run holds DIR/lock.
inline constexpr int RESULTS_EXIT_IN_USE = 19;

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_H
