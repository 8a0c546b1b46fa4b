// finish's check of the run's check parts (checks.h): each counted by the
// band engine (by the jobs, by the estimate, or here where no job did) and
// by the plain search here, and every count compared.
#ifndef SUDOKU_RESULTS_CHECK_RUN_H
#define SUDOKU_RESULTS_CHECK_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
    std::uint64_t seed = 0;
    std::vector<std::string> hosts;  // where the band engine counted them
};

// The jobs' check parts (DIR/checks): every count of them that the tally
// holds, and a count made here by --recount of those that no job counted,
// against the plain search's count here; and every host whose counts of
// parts the sum reads must have counted one. 0 with `summary` when all
// agree; RESULTS_EXIT_NO_TOTAL, each difference named with its host, when
// any differs, a host is unchecked or a part could not be counted.
int verify_job_checks(const Options& options, const format::CheckRecord& checks, const Tally& tally,
                      CheckSummary& summary);

// The check parts that the estimate made and counted with its band engine
// when it counted the board, against the plain search's count here; they
// must be sub-boards of the split's board. The same statuses.
int verify_estimate_checks(const Options& options, const format::SplitRecord& record,
                           const format::EstimateRecord& estimate, CheckSummary& summary);

// The run's words on what the check saw, and what it cannot see.
std::string check_words(const CheckSummary& summary);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_CHECK_RUN_H
