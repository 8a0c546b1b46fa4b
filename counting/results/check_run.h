// finish's check of the run's check parts (checks.h): each counted by the
// band engine (by the jobs, by the estimate, or here where neither did)
// and by the plain search here, and every count compared.
#ifndef SUDOKU_RESULTS_CHECK_RUN_H
#define SUDOKU_RESULTS_CHECK_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check_record.h"
#include "estimate_record.h"
#include "folder.h"
#include "tally.h"
#include "uint128.h"

namespace sudoku::results {

// The check parts of DIR/checks, when the run has them: nothing, status 0,
// when it has none (a count of the plain search has none); a status with
// its message when the record is there but not one of this split's.
int load_checks(const Options& options, const format::SplitRecord& record,
                std::optional<format::CheckRecord>& checks);

// The checks of `checks`' parts, for the tally.
std::vector<std::pair<std::string, std::uint64_t>> check_digests(const format::CheckRecord& checks);

// What the check found, for the run's words and its end.
struct CheckSummary {
    std::int64_t parts = 0;
    counting::UInt128 low;
    counting::UInt128 high;
    double seconds = 0;
    std::vector<std::string> hosts;  // where the band engine counted them
};

// Every check part's band counts (the tally's, or with `estimate` the
// estimate's, which must hold them all) against the plain search's here;
// a part that no job counted is counted here by --recount first. 0 with `summary`
// when every count agrees; RESULTS_EXIT_NO_TOTAL, each difference named
// with its hosts, when any differs or a part could not be counted.
int verify_checks(const Options& options, const format::CheckRecord& checks, const Tally& tally,
                  const format::EstimateRecord* estimate, CheckSummary& summary);

// The run's words on what the check saw, and what it cannot see.
std::string check_words(const format::CheckRecord& checks, const CheckSummary& summary);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_CHECK_RUN_H
