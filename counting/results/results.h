// count_results: the counting scripts' helper for a run folder. It reads
// the stored results against the split's record in one process (the sum,
// the status, the parts still to count, the split's id, the parts to
// verify and their recounts, the results of a host to drop). The tally is
// in tally.h, the grouping of the parts for the jobs in planner.h.
#ifndef SUDOKU_RESULTS_H
#define SUDOKU_RESULTS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planner.h"
#include "tally.h"

namespace sudoku::results {

// The lines of `input` ("NAME ..." part lines, line ends included) whose
// part has no count in `tally`, grouped for the jobs by write_groups.
std::optional<Pending> write_pending(const Tally& tally, std::string_view input,
                                     const Grouping& grouping, std::FILE* out,
                                     std::FILE* queue = nullptr);

// The command-line program: returns its exit status.
int run_results(int argc, char** argv);

// The most parts a split may have (board_splitter's bound of --max-parts):
// a record that claims more is refused.
inline constexpr std::int64_t PARTS_AT_MOST = 1000000000;

// Exit statuses besides 0, 1 (usage), 6 (no memory) and 7 (standard output
// not written), as in the other programs. Only the scripts call this
// program, and its own numbers mean nothing else in any program of the
// suite: 13 is board_splitter --check's "no whole record" too.
inline constexpr int RESULTS_EXIT_OUTPUT = 7;          // standard output not written
inline constexpr int RESULTS_EXIT_NO_RECORD = 13;      // no whole record of the split in DIR
inline constexpr int RESULTS_EXIT_OTHER_VERSION = 15;  // id: a record of another version
inline constexpr int RESULTS_EXIT_UNREADABLE = 16;     // a results file or the input not read
inline constexpr int RESULTS_EXIT_NO_TOTAL = 17;  // sum: some part without a count, or too large

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_H
