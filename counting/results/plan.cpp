// count_results plan: what a script learns of a run folder before the
// jobs, in one pass (see results.h).
#include <cstring>

#include <algorithm>
#include <random>

#include "atomic_file.h"
#include "check_record.h"
#include "checks.h"
#include "estimate_record.h"
#include "folder.h"
#include "owned_board.h"
#include "part_check.h"
#include "regular_file.h"
#include "results.h"
#include "run_folder.h"
#include "total_record.h"
#include "uint128.h"

namespace sudoku::results {

namespace {

// The check parts in DIR/checks for this split, if any; the status of a
// file planted there (a FIFO, a device, a second name), which is refused.
int stored_checks(const Options& options, const format::SplitRecord& record,
                  std::optional<format::CheckRecord>& checks) {
    const counting::FileText file = counting::read_regular(options.dir / format::RUN_CHECKS_NAME,
                                                           format::CHECK_RECORD_BYTES_AT_MOST);
    if (file.fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, file.why);
    }
    checks = file.read() ? format::parse_check_record(file.text) : std::nullopt;
    if (checks && checks->id != record.digest) {
        checks.reset();
    }
    return 0;
}

// The plain search's bound on each check part of this run: their check
// takes about CHECK_SHARE of the run's time by its estimate (what the
// engine's attempt took, when it did not end, on the slots), or that of a
// short run without one.
std::int64_t steps_for_run(const Options& options, std::int64_t parts) {
    std::optional<format::EstimateRecord> estimate;
    if (read_estimate(options, estimate) != 0 || !estimate) {
        return checks::check_steps_for(checks::RUN_START_SECONDS, checks::PLAIN_STEPS_A_SECOND,
                                       parts);
    }
    const double rate =
        estimate->steps_a_second > 1 ? estimate->steps_a_second : checks::PLAIN_STEPS_A_SECOND;
    return checks::check_steps_for(
        estimate->time.mean / static_cast<double>(estimate->slots) + checks::RUN_START_SECONDS,
        rate, parts);
}

// The check parts of the run (checks.h): those of the earlier runs of the
// split, kept in DIR/checks (their results stay evidence of the hosts that
// counted them: a resume never forgets a host that counted wrong), and,
// when jobs will run, new ones for this run's groups, whose lines go in
// `lines`. DIR/checks holds them all, at most CHECK_PARTS_AT_MOST (the
// oldest go first).
int make_checks(const Options& options, const format::SplitRecord& record, const Tally& tally,
                std::vector<std::string>& lines, std::string& made) {
    std::optional<format::CheckRecord> stored;
    if (const int status = stored_checks(options, record, stored)) {
        return status;
    }
    format::CheckRecord checks;
    if (stored) {
        checks = std::move(*stored);
    }
    checks.id = record.digest;
    const bool jobs_run = tally.counted() < tally.parts();
    if (jobs_run || checks.parts.empty()) {
        checks.seed = options.check_seed ? *options.check_seed : std::random_device{}() >> 1;
        std::int64_t first = 1;
        for (const format::CheckRecordPart& part : checks.parts) {
            first = std::max(first, checks::check_part_number(part.name) + 1);
        }
        // One a group at least, and no more than the groups: each is
        // counted by a job, none here.
        const std::int64_t parts = std::clamp<std::int64_t>(
            groups_for(tally.parts() - tally.counted(), options.grouping, !options.queue.empty()),
            1, options.check_parts);
        checks.steps =
            options.check_steps > 0 ? options.check_steps : steps_for_run(options, parts);
        const auto room = static_cast<std::int64_t>(format::CHECK_PARTS_AT_MOST) - parts;
        if (static_cast<std::int64_t>(checks.parts.size()) > room) {
            checks.parts.erase(checks.parts.begin(),
                               checks.parts.end() - std::max<std::int64_t>(room, 0));
        }
        for (checks::CheckPart& part : checks::make_check_parts(record.board, record.layout, parts,
                                                                checks.seed, checks.steps, first)) {
            std::string line;
            format::append_part_line(line, part.name, part.cells.data(),
                                     format::spec_text(part.spec));
            line.pop_back();
            lines.push_back(std::move(line));
            checks.parts.push_back({std::move(part.name), part.spec, part.cells});
        }
    }
    const fs::path path = options.dir / format::RUN_CHECKS_NAME;
    if (const std::optional<std::string> why =
            counting::write_atomically(path, format::check_record_text(checks))) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, path.string() + ": cannot be written: " + *why);
    }
    made = std::to_string(lines.size());
    return 0;
}

// The parts still to count, grouped, into --out (and --queue, --sizes),
// each group ended by one of `checks`.
int write_plan_lines(const Options& options, const Tally& tally, std::string_view lines,
                     const std::vector<std::string>& checks, std::string& written) {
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
        write_pending(tally, lines, options.grouping, out.get(), queue.get(), checks);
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

// Whether the estimate's exact count may stand for the jobs': a count of
// its band engine only with the check parts it made and counted (which
// finish holds against the plain search).
bool estimate_checked(const format::EstimateRecord& estimate) {
    return !estimate.band || estimate.check_seed.has_value();
}

// The estimate's exact count, when it may stand for the jobs', and the
// folder's total when a run has given one: fields of plan once the split
// is known. The status of a file planted at the checks or the total.
int plan_end_fields(const Options& options, const format::SplitRecord& record,
                    std::vector<std::string>& fields) {
    std::optional<format::CheckRecord> checks;
    if (const int status = stored_checks(options, record, checks)) {
        return status;
    }
    if (fields[PLAN_ESTIMATE_COUNT] != "-" && !fields[PLAN_ESTIMATE_COUNT].empty()) {
        std::optional<format::EstimateRecord> estimate;
        if (read_estimate(options, estimate) != 0 || !estimate || !estimate_checked(*estimate)) {
            fields[PLAN_ESTIMATE_COUNT].assign(1, '-');
        }
    }
    const counting::FileText file = counting::read_regular(options.dir / format::RUN_TOTAL_NAME,
                                                           format::TOTAL_RECORD_BYTES_AT_MOST);
    if (file.fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, file.why);
    }
    if (file.read()) {
        const std::optional<format::TotalRecord> total = format::parse_total_record(file.text);
        if (total && total->id == record.digest) {
            fields[PLAN_TOTAL] = counting::to_decimal(total->total);
            fields[PLAN_TOTAL_BY] = total->by_estimate ? "estimate" : "jobs";
        }
    }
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
    fields[PLAN_CHECKS_FILE] = (options.dir / format::RUN_CHECKS_NAME).string();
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
        // NUL cannot occur in a path, so a folder with spaces or line ends in its name reaches the
        // script whole. Empty fields are ended too, which keeps each field at its fixed position.
        text.append(field).push_back('\0');
    }
    // A plan that could not be printed overrides the status, even a failing one, since the script
    // has no fields to read.
    return print(text) ? status : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the plan");
}

// The board of --board, as loaded, which must be the record's.
int load_board(const Options& options, const format::SplitRecord& record,
               std::array<std::int32_t, 81>& board) {
    counting::OwnedBoard owned;
    const LoadStatus status = SudokuBoard_read_file(owned.board, options.board.c_str());
    if (status != LoadStatus::ok) {
        // The load status itself becomes the exit status, so a caller can tell the load failures
        // apart.
        return fail(static_cast<int>(status),
                    options.board + ": " + counting::load_failure(status));
    }
    std::copy(owned.board.cells.get(), owned.board.cells.get() + 81, board.begin());
    // All 81 cells are compared as loaded, before any change of layout, because the record holds
    // the board in that form.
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
    // The three figures add up to the parts: of 1000 parts with 940 counted and 10 that only
    // failed, 50 are missing.
    fields[PLAN_MISSING] = std::to_string(tally.parts() - tally.counted() - tally.failed_only());
}

}  // namespace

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
    if (const int status = plan_end_fields(options, record, fields)) {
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
    if (options.out.empty()) {
        return 0;
    }
    // A run starts: the end of an earlier one no longer stands.
    std::error_code gone;
    fs::remove(options.dir / format::RUN_TOTAL_NAME, gone);
    fields[PLAN_TOTAL].clear();
    fields[PLAN_TOTAL_BY].clear();
    std::vector<std::string> checks;
    if (options.check_parts > 0) {
        if (const int status = make_checks(options, record, *tally, checks, fields[PLAN_CHECKS])) {
            return status;
        }
    } else {
        fs::remove(options.dir / format::RUN_CHECKS_NAME, gone);  // an earlier run's
    }
    return write_plan_lines(options, *tally, parts.lines, checks, fields[PLAN_LINES]);
}

// The fields come whatever the status, so that a script learns the
// folder's layout (where to make a split) even when it holds none.
int plan(const Options& options) {
    std::vector<std::string> fields(PLAN_FIELDS);
    const int status = plan_fields(options, fields);
    return print_fields(fields, status);
}

}  // namespace sudoku::results
