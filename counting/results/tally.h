// The tally of a split count: the result lines that the counting jobs
// append to DIR/results/*.tsv (see result_line.h), read against the
// split's parts, so that the sum is exact and the parts without a count
// are known. One pass over every file in one process: a count of a hundred
// thousand parts is read in milliseconds.
//
// A stored result line counts only when it is whole: five
// fields, the name of a part of the split (part-N.txt, N zero-padded to the
// width of the number of parts), the split's id, a count of at most
// 2^128 - 1, the check of that part as the split makes it (see
// part_check.h) and the name of the host that counted it. Anything else, a
// line cut short by a full disk, one of another split, a forged name, a
// count of other values than the part's, is passed over.
//
// A part counted more than once keeps the count that most of its results
// give; when no count has more results than every other, the part has no
// count (two different counts) until it is counted again.
#ifndef SUDOKU_TALLY_H
#define SUDOKU_TALLY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result_line.h"
#include "uint128.h"

namespace sudoku::results {

// What the stored results say of each part of one split.
class Tally {
public:
    // checks[i]: the check of part i (1 to parts; checks[0] is not used).
    Tally(std::int64_t parts, std::string id, std::vector<std::uint64_t> checks);

    // The check parts of the run (checks.h), by name and check: their
    // results are kept apart, every one of them, and never summed. A
    // result of a check part of another run (another check) is passed over.
    struct CheckPartResult {
        std::optional<counting::UInt128> count;  // none: FAILED
        std::int32_t failed = 0;                 // its status, when FAILED
        std::string host;
    };
    void expect_check_parts(const std::vector<std::pair<std::string, std::uint64_t>>& parts);
    // The results of check part k (0 to the number expected - 1), in the
    // order they were read.
    const std::vector<CheckPartResult>& check_part_results(std::size_t k) const {
        return check_results_[k];
    }

    // Reads every line of `text` (results as stored, line ends included).
    void take_text(std::string_view text);
    // Reads one result line, without its line end.
    void take_line(std::string_view line);

    std::int64_t parts() const { return parts_; }
    std::int64_t counted() const;
    // Parts without a count whose results failed, disagree, or are of
    // other values than the part's.
    std::int64_t failed_only() const;
    // Whole result lines of another split (another id), which count for
    // nothing here.
    std::int64_t other_split() const { return other_split_; }
    // The part number of a name of this split (1 to parts); 0 for any other.
    std::int64_t index_of(std::string_view name) const;
    std::string name_of(std::int64_t part) const;
    bool has_count(std::int64_t part) const { return count_of(part).has_value(); }
    // The count that stands for the part, if one does.
    std::optional<counting::UInt128> count_of(std::int64_t part) const;
    // The hosts that gave the part the count that stands, in the order
    // they were first seen, ", "-separated ("" when no count stands).
    std::string hosts_of_standing(std::int64_t part) const;
    // The hosts that wrote results of this split, in the order first seen.
    const std::vector<std::string>& hosts() const { return hosts_; }
    // Whether any stored result of this split was written by HOST.
    bool counted_by(std::string_view host) const;

    // The sum of the counts when every part has a count and the sum is at
    // most 2^128 - 1.
    struct Sum {
        bool whole = false;
        bool too_large = false;  // every part counted, sum above 2^128 - 1
        counting::UInt128 total;
        std::int64_t without = 0;            // parts without a count
        std::vector<std::string> listed;     // the first 20 of them, with why
        std::vector<std::string> failed;     // the first 20 whose results failed, with why
        std::vector<std::string> overruled;  // the first 20 counts outvoted
    };
    Sum sum() const;

private:
    // The distinct counts a part was given, with how many results gave
    // each; most parts have one.
    // Each host is a bit of `hosts` (its index in hosts_, the 64th bit
    // standing for every host past the 63rd).
    struct Given {
        counting::UInt128 count;
        std::int32_t times;
        std::uint64_t hosts;
    };
    struct Counts {
        counting::UInt128 first;
        std::int32_t first_times = 0;  // 0: no count yet
        std::uint64_t first_hosts = 0;
        std::vector<Given> others;
    };
    std::optional<counting::UInt128> standing(const Counts& counts) const;
    void take_check_part(const format::ResultLine& result);
    std::uint32_t host_index(std::string_view host);
    void take_count(std::size_t slot, counting::UInt128 count, std::string_view host);

    std::int64_t parts_;
    std::string id_;
    std::vector<std::uint64_t> checks_;
    std::vector<Counts> counts_;
    std::vector<std::int32_t> failed_;  // -1: none; else the last status reported
    std::vector<bool> foreign_;         // a count of other values than the part's
    std::vector<std::string> hosts_;
    std::int64_t other_split_ = 0;
    std::vector<std::pair<std::string, std::uint64_t>> check_parts_;
    std::vector<std::vector<CheckPartResult>> check_results_;
};

// The next line of `text` from `pos` on, without its line end; `pos`
// moves past it.
std::string_view next_line(std::string_view text, std::size_t& pos);

}  // namespace sudoku::results

#endif  // SUDOKU_TALLY_H
