// finish's check of the check parts: see check_run.h.
#include "check_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "checks.h"
#include "part_check.h"
#include "part_line.h"
#include "plain_count.h"
#include "recount.h"
#include "regular_file.h"
#include "result_line.h"
#include "results.h"
#include "run_folder.h"
#include "state_version.h"

namespace sudoku::results {

namespace {

// The plain search's steps on a check part, at most, against what the plan
// measured: the same search takes the same steps, and the margin only
// covers a record made by another version of the plan.
constexpr std::int64_t STEPS_MARGIN = 4;

// One band count of a check part, and where it was made.
struct BandCount {
    counting::UInt128 count;
    // Mostly a host name from the tally, but also "here" for a count made by count_here and "the
    // estimate" for one from the estimate's record. It ends up in messages and in summary.hosts.
    std::string host;
};

// The check parts that no one counted with the band engine, counted here
// by --recount's batch_solver; their counts by name.
std::optional<std::vector<std::pair<std::string, counting::UInt128>>> count_here(
    const Options& options, const std::vector<const format::CheckRecordPart*>& parts,
    std::string& why) {
    // Writes the parts as part lines to a file, runs the given solver on it and parses the result
    // lines it leaves. Nothing is returned only when the run itself fails; a part that got no
    // result is just absent from the list, and compare later refuses the total for it.
    if (options.recount.empty()) {
        why = "no batch_solver to count them here (--recount)";
        return std::nullopt;
    }
    std::string lines;
    for (const format::CheckRecordPart* part : parts) {
        format::append_part_line(lines, part->name, part->cells.data(),
                                 format::spec_text(part->spec));
    }
    const fs::path input = log_file(options, format::RUN_CHECK_LINES);
    const fs::path output = log_file(options, format::RUN_CHECK_RESULTS);
    std::vector<std::string> arguments;
    if (options.threads > 0) {
        // A thread count of 0 passes no argument, which leaves the number to the solver's own
        // default.
        arguments = {"--threads", std::to_string(options.threads)};
    }
    // From here failed carries the first error, and each later step runs only while it is empty,
    // so the output is never read after a run that failed.
    std::optional<std::string> failed = write_fresh(input, lines);
    if (!failed) {
        failed = run_recount(options.recount, arguments, input, output, true);
    }
    counting::FileText file;
    if (!failed) {
        // The size limit grows with the input: 1000 bytes of part lines allow 8096 bytes of
        // results.
        file = counting::read_regular(output, lines.size() * 4 + 4096);
        if (!file.read()) {
            failed = file.why;
        }
    }
    const std::string& text = file.text;
    if (failed) {
        why = *failed;
        return std::nullopt;
    }
    std::vector<std::pair<std::string, counting::UInt128>> counts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<format::ResultLine> result =
            format::parse_result_line(next_line(text, pos));
        // Lines that are not results, and results that hold no count, are passed over without an
        // error.
        if (result) {
            if (const std::optional<counting::UInt128> count =
                    format::result_count(result->result)) {
                counts.emplace_back(std::string(result->name), *count);
            }
        }
    }
    return counts;
}

}  // namespace

int load_checks(const Options& options, const format::SplitRecord& record,
                std::optional<format::CheckRecord>& checks) {
    const fs::path path = options.dir / format::RUN_CHECKS_NAME;
    const counting::FileText file =
        counting::read_regular(path, format::CHECK_RECORD_BYTES_AT_MOST);
    // A missing record is no error: checks stays as the caller passed it, and the status is 0.
    if (file.fault == counting::FileFault::missing) {
        return 0;
    }
    if (!file.read()) {
        return fail(file.fault == counting::FileFault::refused ? RESULTS_EXIT_REFUSED
                                                               : RESULTS_EXIT_NO_TOTAL,
                    file.why);
    }
    checks = format::parse_check_record(file.text);
    // The record carries the digest of the split it was made for, so one left by another split is
    // refused even when it parses well.
    if (!checks || checks->id != record.digest) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    path.string() + ": not a record of the check parts of this split");
    }
    for (const format::CheckRecordPart& part : checks->parts) {
        // A part must keep the board's clues, or its count says nothing about this board, and must
        // have the split's layout and the current state version, so that it exercises the same
        // engine path as the real parts.
        if (!checks::is_sub_board(part.cells, record.board) || part.spec.layout != record.layout ||
            part.spec.version != counting::BAND_STATE_VERSION) {
            return fail(RESULTS_EXIT_NO_TOTAL, path.string() + ": " + part.name +
                                                   " is not a check part of this split's board");
        }
    }
    return 0;
}

std::vector<std::pair<std::string, std::uint64_t>> check_digests(
    const format::CheckRecord& checks) {
    // One entry a part, in the record's order, each check computed from the name, the 81 cells and
    // the text of the spec together.
    std::vector<std::pair<std::string, std::uint64_t>> digests;
    for (const format::CheckRecordPart& part : checks.parts) {
        // cppcheck-suppress useStlAlgorithm
        digests.emplace_back(part.name, counting::part_check(part.name, part.cells.data(), 81,
                                                             format::spec_text(part.spec)));
    }
    return digests;
}

namespace {

// A check part as finish compares it: its cells, the plain search's bound,
// and every count of the band engine with where it was made.
struct Compared {
    std::string name;
    std::array<std::int32_t, 81> cells{};
    std::vector<BandCount> band;
};

// Every band count against the plain search's count here, within `steps`
// steps (times the margin).
int compare(const Options& options, const std::vector<Compared>& parts, std::int64_t steps,
            CheckSummary& summary) {
    // Counts each part once with the plain search and holds all its band counts against that
    // number. A search that does not end, or a part without a band count, stops at once; a
    // differing count is only tallied, so that the rest are still reported before the total is
    // refused. The summary must come in with parts at 0.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t differ = 0;
    for (const Compared& part : parts) {
        // For a record that says 50000 steps, the search may take up to 200000 here.
        const std::optional<counting::PlainCount> plain =
            counting::plain_count(part.cells, steps * STEPS_MARGIN);
        if (!plain) {
            return fail(RESULTS_EXIT_NO_TOTAL,
                        part.name + ": the plain search did not end within " +
                            std::to_string(steps * STEPS_MARGIN) + " steps: no total");
        }
        // Without this test the loop below would have nothing to compare, and an uncounted part
        // would pass as agreeing.
        if (part.band.empty()) {
            return fail(RESULTS_EXIT_NO_TOTAL,
                        part.name + ": no count of the band engine: no total");
        }
        const counting::UInt128 want(static_cast<std::uint64_t>(plain->completions));
        for (const BandCount& got : part.band) {
            if (got.count != want) {
                // Counts differences, not parts: one part counted wrongly on two hosts adds 2.
                differ += 1;
                std::fprintf(
                    stderr, "%s: check part %s: counted %s on %s, %s by the plain search here\n",
                    options.as.c_str(), part.name.c_str(), counting::to_decimal(got.count).c_str(),
                    got.host.c_str(), counting::to_decimal(want).c_str());
            } else if (std::find(summary.hosts.begin(), summary.hosts.end(), got.host) ==
                       summary.hosts.end()) {
                // A host is listed once, and only for a count that agreed; verify_job_checks uses
                // this list to find hosts that were not checked.
                summary.hosts.push_back(got.host);
            }
        }
        // The first part sets both bounds, since the initial low is no real count. Counts of 700,
        // 300 and 900 give low 300 and high 900. This relies on parts being raised only
        // afterwards.
        summary.low = summary.parts == 0 || want < summary.low ? want : summary.low;
        summary.high = summary.parts == 0 || summary.high < want ? want : summary.high;
        summary.parts += 1;
    }
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (differ > 0) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    std::to_string(differ) + (differ == 1 ? " count" : " counts") +
                        " of the band engine differ from the plain search's on check parts "
                        "(sub-boards of the board): its counts cannot be trusted, no total");
    }
    return 0;
}

}  // namespace

int verify_job_checks(const Options& options, const format::CheckRecord& checks, const Tally& tally,
                      CheckSummary& summary) {
    summary.seed = checks.seed;
    // Index k means the same part in parts, in checks.parts and in the tally's results, so the
    // order must not change between them.
    std::vector<Compared> parts(checks.parts.size());
    std::vector<const format::CheckRecordPart*> uncounted;
    for (std::size_t k = 0; k < checks.parts.size(); ++k) {
        parts[k].name = checks.parts[k].name;
        parts[k].cells = checks.parts[k].cells;
        for (const Tally::CheckPartResult& result : tally.check_part_results(k)) {
            // A result may come without a count; a part with only such results still goes to
            // uncounted.
            if (result.count) {
                parts[k].band.push_back({*result.count, result.host});
            }
        }
        if (parts[k].band.empty()) {
            // Points into checks.parts, which is const here and outlives the call to count_here.
            uncounted.push_back(&checks.parts[k]);
        }
    }
    if (!uncounted.empty()) {
        std::string why;
        const auto here = count_here(options, uncounted, why);
        if (!here) {
            return fail(RESULTS_EXIT_NO_TOTAL, std::to_string(uncounted.size()) +
                                                   " check parts without a count could not be "
                                                   "counted here (" +
                                                   why + "): no total");
        }
        for (Compared& part : parts) {
            for (const auto& [name, count] : *here) {
                // Matched by name, as the solver's results need not cover every part. Parts that
                // the jobs counted keep their own counts, and a repeated result is ignored because
                // band is no longer empty.
                if (part.band.empty() && name == part.name) {
                    part.band.push_back({count, "here"});
                }
            }
        }
    }
    // Must come before the host test below, because compare is what fills summary.hosts.
    if (const int status = compare(options, parts, checks.steps, summary)) {
        return status;
    }
    // Every host whose counts of parts the sum reads has counted a check
    // part too (each job counts one before its parts): a host that counted
    // none is unchecked.
    std::string unchecked;
    for (const std::string& host : tally.hosts()) {
        // If the tally lists hosts a and b and only a has an agreeing check count, b is named and
        // the total refused. Counts made here are listed as "here", so they do not stand in for b.
        if (std::find(summary.hosts.begin(), summary.hosts.end(), host) == summary.hosts.end()) {
            unchecked += (unchecked.empty() ? "" : ", ") + host;
        }
    }
    if (!unchecked.empty()) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "no check part was counted on " + unchecked +
                        ", whose counts of parts are then unchecked: no total; count them again: " +
                        options.as + " BOARD --dir " + options.dir.string() +
                        " --resume --recount-host HOST");
    }
    return 0;
}

int verify_estimate_checks(const Options& options, const format::SplitRecord& record,
                           const format::EstimateRecord& estimate, CheckSummary& summary) {
    const std::string path = (options.dir / format::RUN_ESTIMATE_NAME).string();
    // Without a seed there were no check parts, so a band count in the estimate would go
    // unverified. An estimate with no band count may lack the seed and goes on with 0.
    if (estimate.band && !estimate.check_seed) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    path + ": the band engine's count comes without check parts: no total");
    }
    summary.seed = estimate.check_seed.value_or(0);
    std::vector<Compared> parts;
    for (const format::EstimateRecord::Check& check : estimate.checks) {
        if (!checks::is_sub_board(check.cells, record.board) ||
            check.spec.version != counting::BAND_STATE_VERSION) {
            return fail(RESULTS_EXIT_NO_TOTAL,
                        path + ": " + check.name + " is not a check part of this split's board");
        }
        // Each part gets exactly one band count, the estimate's own, so the test for an empty band
        // in compare cannot fail here.
        parts.push_back({check.name, check.cells, {{check.count, "the estimate"}}});
    }
    // An estimate with no check parts passes with status 0 and summary.parts at 0, which
    // check_words then reports as unchecked.
    return compare(options, parts, estimate.check_steps, summary);
}

std::string check_words(const CheckSummary& summary) {
    // Taken first because low and high were never set when no part was compared.
    if (summary.parts == 0) {
        return "no check part (no completion of the board was found to make one): the band "
               "engine's counts are not checked";
    }
    std::string hosts;
    for (const std::string& host : summary.hosts) {
        hosts += (hosts.empty() ? "" : ", ") + host;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", summary.seconds);
    // The text says that all agree without testing it, so call this only after a verify function
    // has returned 0 for this summary.
    return std::to_string(summary.parts) + (summary.parts == 1 ? " check part" : " check parts") +
           " (sub-boards of " + counting::to_decimal(summary.low) + " to " +
           counting::to_decimal(summary.high) + " solutions, seed " + std::to_string(summary.seed) +
           ") counted by the band engine (" + hosts + ") and by the plain search here (" + seconds +
           " s): all agree; a fault of the engine that shows only on counts above " +
           counting::to_decimal(summary.high) + " cannot show here";
}

}  // namespace sudoku::results
