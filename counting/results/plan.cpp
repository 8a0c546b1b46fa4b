// count_results plan: what a script learns of a run folder before the
// jobs, in one pass (see results.h).
#include <cstring>

#include "atomic_file.h"
#include "estimate_record.h"
#include "folder.h"
#include "owned_board.h"
#include "results.h"
#include "run_folder.h"
#include "uint128.h"

namespace sudoku::results {

namespace {

// The parts still to count, grouped, into --out (and --queue, --sizes).
int write_plan_lines(const Options& options, const Tally& tally, std::string_view lines,
                     std::string& written) {
    if (tally.other_split() > 0) {
        std::fprintf(stderr, "%s: %lld stored results belong to another split and are not used\n",
                     options.as.c_str(), static_cast<long long>(tally.other_split()));
    }
    std::string why;
    counting::File out = counting::create_afresh(options.out, why);
    if (!out) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write " + options.out + ": " + why);
    }
    counting::File queue;
    if (!options.queue.empty() && !(queue = counting::create_afresh(options.queue, why))) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write " + options.queue + ": " + why);
    }
    const std::optional<Pending> pending =
        write_pending(tally, lines, options.grouping, out.get(), queue.get());
    const bool queue_closed = !queue || std::fclose(queue.release()) == 0;
    if (std::fclose(out.release()) != 0 || !queue_closed || !pending) {
        return fail(counting::PROGRAM_EXIT_OUTPUT,
                    "cannot write " + options.out + ": " + std::strerror(errno));
    }
    if (!options.sizes.empty()) {
        const std::string sizes =
            std::to_string(pending->lines) + ' ' + std::to_string(pending->groups) + ' ' +
            std::to_string(tally.parts()) + ' ' + std::to_string(pending->queued) + '\n';
        if (const std::optional<std::string> not_written =
                counting::write_atomically(options.sizes, sizes)) {
            return fail(counting::PROGRAM_EXIT_OUTPUT,
                        options.sizes + ": cannot write: " + *not_written);
        }
    }
    written = std::to_string(pending->lines);
    return 0;
}

// The folder's layout and what its estimate says, the first fields of plan;
// the status of an estimate's file that is refused.
int plan_folder_fields(const Options& options, std::vector<std::string>& fields) {
    const fs::path split = options.dir / format::RUN_SPLIT_FOLDER;
    fields[PLAN_SPLIT_FOLDER] = split.string();
    fields[PLAN_STREAM] = (split / format::SPLIT_STREAM_NAME).string();
    fields[PLAN_RESULTS_FOLDER] = (options.dir / format::RUN_RESULTS_FOLDER).string();
    fields[PLAN_RESULTS_SUFFIX] = format::RUN_RESULTS_SUFFIX;
    fields[PLAN_DROPPED_FOLDER] = (options.dir / format::RUN_DROPPED_FOLDER).string();
    fields[PLAN_ESTIMATE_FILE] = (options.dir / format::RUN_ESTIMATE_NAME).string();
    std::optional<format::EstimateRecord> estimate;
    if (const int status = read_estimate(options, estimate)) {
        return status;
    }
    if (estimate) {
        fields[PLAN_ESTIMATE_SECONDS] =
            std::to_string(format::estimate_seconds_on_slots(*estimate));
        fields[PLAN_ESTIMATE_COUNT] =
            estimate->count ? counting::to_decimal(*estimate->count) : "-";
    }
    return 0;
}

int print_fields(const std::vector<std::string>& fields, int status) {
    std::string text;
    for (const std::string& field : fields) {
        text.append(field).push_back('\0');
    }
    return print(text) ? status : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the plan");
}

// The board of --board, as loaded, which must be the record's.
int load_board(const Options& options, const format::SplitRecord& record,
               std::array<std::int32_t, 81>& board) {
    counting::OwnedBoard owned;
    const LoadStatus status = SudokuBoard_read_file(owned.board, options.board.c_str());
    if (status != LoadStatus::ok) {
        return fail(static_cast<int>(status),
                    options.board + ": " + counting::load_failure(status));
    }
    std::copy(owned.board.cells.get(), owned.board.cells.get() + 81, board.begin());
    if (board != record.board) {
        return fail(RESULTS_EXIT_MISMATCH, (options.dir / format::RUN_SPLIT_FOLDER).string() +
                                               " holds the split of another board than " +
                                               options.board);
    }
    return 0;
}

// The figures of the tally, and (with --tally) the failed parts named.
void plan_tally_fields(const Options& options, const Tally& tally,
                       std::vector<std::string>& fields) {
    if (options.tally) {
        for (const std::string& part : tally.sum().failed) {
            program().say("failed: " + part);
        }
    }
    fields[PLAN_COUNTED] = std::to_string(tally.counted());
    fields[PLAN_FAILED] = std::to_string(tally.failed_only());
    fields[PLAN_MISSING] = std::to_string(tally.parts() - tally.counted() - tally.failed_only());
}

// plan's answer in `fields`; its status.
int plan_fields(const Options& options, std::vector<std::string>& fields) {
    if (const int status = plan_folder_fields(options, fields)) {
        return status;
    }
    const RecordRead read = read_record(options);
    fields[PLAN_VERSION] = read.version != 0 ? std::to_string(read.version) : "";
    const std::string why = no_split(options, read);
    if (!why.empty()) {
        // Only the split's layout is asked before a split is made: no word
        // (but a file that is no record is refused, and said).
        if (!options.board.empty() || options.tally || !read.refused.empty()) {
            program().say(why);
        }
        return no_split_status(read);
    }
    const format::SplitRecord& record = *read.record;
    fields[PLAN_ID] = record.digest;
    if (const int status = check_files(options)) {
        return status;
    }
    if (options.board.empty() && !options.tally) {
        return 0;
    }
    std::array<std::int32_t, 81> board = record.board;
    if (const int status = options.board.empty() ? 0 : load_board(options, record, board)) {
        return status;
    }
    SplitParts parts;
    parts.with_lines = !options.out.empty();
    std::optional<Tally> tally;
    if (const int status = walk_split(options, record, board, parts)) {
        return status;
    }
    if (const int status = read_tally(options, record, parts, tally)) {
        return status;
    }
    plan_tally_fields(options, *tally, fields);
    if (!options.out.empty()) {
        return write_plan_lines(options, *tally, parts.lines, fields[PLAN_LINES]);
    }
    return 0;
}

}  // namespace

// The fields come whatever the status, so that a script learns the
// folder's layout (where to make a split) even when it holds none.
int plan(const Options& options) {
    std::vector<std::string> fields(PLAN_FIELDS);
    const int status = plan_fields(options, fields);
    return print_fields(fields, status);
}

}  // namespace sudoku::results
