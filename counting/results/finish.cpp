// count_results finish: the check, the recount and the sum after the
// jobs (see results.h).
#include <cerrno>
#include <cstring>
#include <random>

#include <algorithm>

#include "atomic_file.h"
#include "check_run.h"
#include "folder.h"
#include "part_line.h"
#include "part_name.h"
#include "random.h"
#include "recount.h"
#include "regular_file.h"
#include "result_line.h"
#include "results.h"
#include "run_folder.h"
#include "total_record.h"
#include "uint128.h"

namespace sudoku::results {

namespace {

// The part lines of `sample` parts that have a count, chosen uniformly at
// random with `seed` (all of them when there are fewer), the part of the
// least count first (the plain search counts it again too: the quickest
// for it), then the others in part order.
std::string pick_to_verify(const Tally& tally, std::string_view lines, std::int64_t sample,
                           std::uint64_t seed) {
    std::vector<std::int64_t> counted;
    for (std::int64_t i = 1; i <= tally.parts(); ++i) {
        if (tally.has_count(i)) {
            counted.push_back(i);
        }
    }
    counting::Random random(seed);
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(sample, static_cast<std::int64_t>(counted.size())));
    for (std::size_t i = 0; i < wanted; ++i) {  // the first `wanted` of a shuffle
        const auto pick = static_cast<std::size_t>(random.below(std::uint64_t{counted.size() - i}));
        std::swap(counted[i], counted[i + pick]);
    }
    std::vector<bool> chosen(static_cast<std::size_t>(tally.parts()) + 1, false);
    for (std::size_t i = 0; i < wanted; ++i) {
        chosen[static_cast<std::size_t>(counted[i])] = true;
    }
    std::string out;
    std::string least;
    std::optional<counting::UInt128> least_count;
    std::size_t pos = 0;
    while (pos < lines.size()) {
        const std::string_view line = next_line(lines, pos);
        const std::int64_t n = tally.index_of(format::part_line_name(line));
        if (n > 0 && chosen[static_cast<std::size_t>(n)]) {
            const counting::UInt128 count = *tally.count_of(n);
            if (!least_count || count < *least_count) {
                out.insert(0, least);
                least.assign(line).append("\n");
                least_count = count;
            } else {
                out.append(line).append("\n");
            }
        }
    }
    return least + out;
}

// Each recounted result line ("NAME<TAB>COUNT...", as batch_solver writes
// them) against the count that stands for its part; every difference is
// named with the hosts of the stored count. How many lines were compared,
// or nothing when any differs.
std::optional<std::int64_t> compare_recounts(const Options& options, const Tally& tally,
                                             std::string_view recounts) {
    // (A part counted again by both searches is one part.)
    std::vector<std::int64_t> checked;
    std::vector<std::int64_t> differ;
    std::size_t pos = 0;
    while (pos < recounts.size()) {
        const std::optional<format::ResultLine> result =
            format::parse_result_line(next_line(recounts, pos));
        const std::int64_t n = result ? tally.index_of(result->name) : 0;
        if (n == 0 || !tally.has_count(n)) {
            continue;
        }
        const counting::UInt128 stored = *tally.count_of(n);
        const std::optional<counting::UInt128> again = format::result_count(result->result);
        if (std::find(checked.begin(), checked.end(), n) == checked.end()) {
            checked.push_back(n);
        }
        if (!again || *again != stored) {
            if (std::find(differ.begin(), differ.end(), n) == differ.end()) {
                differ.push_back(n);
            }
            std::fprintf(stderr, "%s: %s: counted %s on %s, recounted %s here\n",
                         options.as.c_str(), tally.name_of(n).c_str(),
                         counting::to_decimal(stored).c_str(), tally.hosts_of_standing(n).c_str(),
                         again ? counting::to_decimal(*again).c_str() : "with no count");
        }
    }
    if (!differ.empty()) {
        program().say(std::to_string(differ.size()) + " of " + std::to_string(checked.size()) +
                      " parts recounted here differ: no total");
        return std::nullopt;
    }
    return static_cast<std::int64_t>(checked.size());
}

// The picked parts' lines counted again by --recount's batch_solver into
// DIR/logs/verify.tsv, the first (the least count) with its plain search
// too when `plain`; the recounts, or nothing with why in `why`.
std::optional<std::string> recount(const Options& options, const std::string& picked, bool plain,
                                   std::string& why) {
    const fs::path input = log_file(options, format::RUN_VERIFY_LINES);
    const fs::path plain_input = log_file(options, format::RUN_VERIFY_PLAIN);
    const fs::path output = log_file(options, format::RUN_VERIFY_RESULTS);
    std::vector<std::string> arguments;
    if (options.threads > 0) {
        arguments = {"--threads", std::to_string(options.threads)};
    }
    std::optional<std::string> failed = write_fresh(input, picked);
    if (!failed && plain) {
        failed = write_fresh(plain_input, picked.substr(0, picked.find('\n') + 1));
    }
    if (!failed) {
        failed = run_recount(options.recount, arguments, input, output, true);
    }
    if (!failed && plain) {
        failed = run_recount(options.recount, {"--engine", "plain"}, plain_input, output, false);
    }
    counting::FileText recounts;
    if (!failed) {
        recounts =
            counting::read_regular(output, format::results_bytes_at_most(options.verify + 1));
        failed = recounts.read() ? std::nullopt : std::optional<std::string>(recounts.why);
    }
    if (failed) {
        why = *failed;
        return std::nullopt;
    }
    return std::move(recounts.text);
}

// --verify N: N parts that have a count counted again here by
// --recount's batch_solver (the least of them with its plain search too,
// unless it has more than --plain-at-most completions), before any total
// is given; a recount that differs refuses the total.
int verify(const Options& options, const Tally& tally, std::string_view lines) {
    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}() >> 1;
    const std::string picked = pick_to_verify(tally, lines, options.verify, seed);
    const std::int64_t least = tally.index_of(format::part_line_name(picked));
    // (The plain search has no shards of the band engine's states: a
    // shard is recounted by the engine alone.)
    const std::optional<format::PartLine> least_line =
        format::parse_part_line(std::string_view(picked).substr(0, picked.find('\n')));
    const bool shard = least_line && least_line->spec && least_line->spec->is_shard();
    const bool plain =
        least > 0 && !shard &&
        !(static_cast<std::uint64_t>(options.plain_at_most) < *tally.count_of(least));
    std::string why;
    const std::optional<std::string> recounts = recount(options, picked, plain, why);
    if (!recounts) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "the parts to verify could not be counted here (" + why + ")");
    }
    const std::optional<std::int64_t> checked = compare_recounts(options, tally, *recounts);
    if (!checked) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "the total is refused (verified with seed " + std::to_string(seed) +
                        "); count those hosts' parts again: " + options.as + " BOARD --dir " +
                        options.dir.string() + " --resume --recount-host HOST");
    }
    const std::int64_t parts = *checked;
    const std::string agree = std::to_string(parts) + (parts == 1 ? " part" : " parts") +
                              " counted again here" +
                              (plain ? ", one of them with the plain search too" : "") + " (seed " +
                              std::to_string(seed) + "): all agree";
    if (plain) {
        program().say(agree);
    } else if (shard) {
        program().say(agree +
                      "; none with the plain search, which counts no shard of the band engine's "
                      "states (the check parts hold the engine against it)");
    } else {
        program().say(
            agree + "; none with the plain search, whose least part has " +
            (least > 0 ? counting::to_decimal(*tally.count_of(least)) : std::string("no")) +
            " solutions (more than " + std::to_string(options.plain_at_most) +
            ": split the board with --parts for that check)");
    }
    return 0;
}

// The exact sum, or the parts without a count named (the first 20).
std::optional<counting::UInt128> sum_of(const Options& options, const Tally& tally, int& status) {
    const Tally::Sum sum = tally.sum();
    for (const std::string& line : sum.overruled) {
        program().say(line);
    }
    if (sum.without > 0) {
        std::fprintf(stderr, "%s: %lld of %lld parts without a count:\n", options.as.c_str(),
                     static_cast<long long>(sum.without), static_cast<long long>(tally.parts()));
        for (const std::string& line : sum.listed) {
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
        if (sum.without > static_cast<std::int64_t>(sum.listed.size())) {
            std::fprintf(
                stderr, "  ... and %lld more\n",
                static_cast<long long>(sum.without - static_cast<std::int64_t>(sum.listed.size())));
        }
        status = RESULTS_EXIT_NO_TOTAL;
        return std::nullopt;
    }
    if (sum.too_large) {
        status = fail(RESULTS_EXIT_NO_TOTAL,
                      "the total exceeds 340282366920938463463374607431768211455 (2^128 - 1)");
        return std::nullopt;
    }
    return sum.total;
}

// The estimate's exact count, by --by-estimate: the count of a board that
// no job counted.
std::optional<format::EstimateRecord> exact_estimate(const Options& options, int& status) {
    const fs::path path = options.dir / format::RUN_ESTIMATE_NAME;
    std::optional<format::EstimateRecord> estimate;
    if ((status = read_estimate(options, estimate)) != 0) {
        return std::nullopt;
    }
    if (!estimate || !estimate->count) {
        status = fail(RESULTS_EXIT_NO_TOTAL, path.string() + ": no exact count of the board");
        return std::nullopt;
    }
    return estimate;
}

// The programs the run named in DIR/logs/programs ("NAME PATH DIGEST").
std::vector<format::TotalProgram> run_programs(const Options& options) {
    std::vector<format::TotalProgram> programs;
    const counting::FileText file =
        counting::read_regular(log_file(options, format::RUN_PROGRAMS), 1 << 16);
    if (!file.read()) {
        return programs;
    }
    const std::string& text = file.text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = next_line(text, pos);
        const std::size_t name_end = line.find(' ');
        const std::size_t digest_start = line.rfind(' ');
        if (name_end == std::string_view::npos || digest_start <= name_end + 1) {
            continue;
        }
        programs.push_back({std::string(line.substr(0, name_end)),
                            std::string(line.substr(digest_start + 1)),
                            std::string(line.substr(name_end + 1, digest_start - name_end - 1))});
    }
    return programs;
}

// The run's end, kept in DIR/total, and the total line.
int give_total(const Options& options, format::TotalRecord& end) {
    end.programs = run_programs(options);
    const fs::path path = options.dir / format::RUN_TOTAL_NAME;
    if (const std::optional<std::string> why =
            counting::write_atomically(path, format::total_record_text(end))) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, path.string() + ": cannot be written: " + *why);
    }
    if (!print(counting::to_decimal(end.total) + " solutions found.\n")) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the total");
    }
    return 0;
}

}  // namespace

int finish(const Options& options) {
    const RecordRead read = read_record(options);
    if (const std::string why = no_split(options, read); !why.empty()) {
        return fail(no_split_status(read), why);
    }
    SplitParts parts;
    parts.with_lines = options.verify > 0 && !options.by_estimate;
    std::optional<Tally> tally;
    if (const int status = manifest_split(options, *read.record, parts)) {
        return status;
    }
    std::optional<format::CheckRecord> checks;
    if (const int status = load_checks(options, *read.record, checks)) {
        return status;
    }
    if (const int status =
            read_tally(options, *read.record, parts, tally,
                       checks ? check_digests(*checks)
                              : std::vector<std::pair<std::string, std::uint64_t>>())) {
        return status;
    }
    format::TotalRecord end;
    end.id = read.record->digest;
    end.by_estimate = options.by_estimate;
    int status = 0;
    std::optional<format::EstimateRecord> estimate;
    if (options.by_estimate) {
        estimate = exact_estimate(options, status);
        if (!estimate) {
            return status;
        }
        end.total = *estimate->count;
        end.hosts = {"here"};
    } else {
        const std::optional<counting::UInt128> total = sum_of(options, *tally, status);
        if (!total) {
            return status;
        }
        end.total = *total;
        end.hosts = tally->hosts();
    }
    CheckSummary summary;
    if (estimate) {
        if (const int refused = verify_estimate_checks(options, *read.record, *estimate, summary)) {
            return refused;
        }
    } else if (checks) {
        if (const int refused = verify_job_checks(options, *checks, *tally, summary)) {
            return refused;
        }
    }
    if (estimate ? estimate->check_seed.has_value() : checks.has_value()) {
        program().say(check_words(summary));
        end.checks = summary.parts;
        end.checks_low = summary.low;
        end.checks_high = summary.high;
    }
    if (options.verify > 0 && !options.by_estimate) {
        if (const int refused = verify(options, *tally, parts.lines)) {
            return refused;
        }
        end.verified = std::min<std::int64_t>(options.verify, tally->parts());
    }
    return give_total(options, end);
}

}  // namespace sudoku::results
