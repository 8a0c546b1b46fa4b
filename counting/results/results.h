// The results of a split count: the lines that the counting jobs append to
// DIR/results/*.tsv, read against the split's record, so that the scripts
// can add them up exactly, list what is still missing, and hand the jobs
// only the parts without a count. One pass over every file in one process:
// a count of a hundred thousand parts is read in milliseconds.
//
// A result line is "NAME<TAB>COUNT<TAB>ID<TAB>CHECK<TAB>HOST", COUNT being
// the count or "FAILED status S". It counts only when it is whole: five
// fields, the name of a part of the split (part-N.txt, N zero-padded to the
// width of the number of parts), the split's id, a count of at most
// 2^63 - 1, the check of that part as the split makes it (see
// part_check.h) and the name of the host that counted it. Anything else, a
// line cut short by a full disk, one of another split, a forged name, a
// count of other values than the part's, is passed over.
//
// A part counted more than once keeps the count that most of its results
// give; when no count has more results than every other, the part has no
// count (two different counts) until it is counted again.
#ifndef SUDOKU_RESULTS_H
#define SUDOKU_RESULTS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sudoku::results {

// What the stored results say of each part of one split.
class Tally {
public:
    // checks[i]: the check of part i (1 to parts; checks[0] is not used).
    Tally(std::int64_t parts, std::string id, std::vector<std::uint64_t> checks);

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
    std::optional<std::int64_t> count_of(std::int64_t part) const;
    // The host that gave the part its first count ("" when none did).
    std::string_view first_host(std::int64_t part) const;

    // The sum of the counts when every part has a count and the sum is at
    // most 2^63 - 1.
    struct Sum {
        bool whole = false;
        bool too_large = false;  // every part counted, sum above 2^63 - 1
        std::uint64_t total = 0;
        std::int64_t without = 0;            // parts without a count
        std::vector<std::string> listed;     // the first 20 of them, with why
        std::vector<std::string> overruled;  // the first 20 counts outvoted
    };
    Sum sum() const;

private:
    // The distinct counts a part was given, with how many results gave
    // each; most parts have one.
    struct Counts {
        std::int64_t first = -1;
        std::int32_t first_times = 0;
        std::vector<std::pair<std::int64_t, std::int32_t>> others;
    };
    std::optional<std::int64_t> standing(const Counts& counts) const;

    std::int64_t parts_;
    std::string id_;
    std::vector<std::uint64_t> checks_;
    std::vector<Counts> counts_;
    std::vector<std::int32_t> failed_;       // -1: none; else the last status reported
    std::vector<bool> foreign_;              // a count of other values than the part's
    std::vector<std::uint32_t> first_host_;  // index in hosts_, + 1; 0: none
    std::vector<std::string> hosts_;
    std::int64_t other_split_ = 0;
};

// Why a part has no count, as the scripts list it: "status 7", or
// "killed by signal 9" for a status from 129 to 159.
std::string describe_failure(std::int32_t status);

// Writes the lines of `input` ("NAME ..." part lines, line ends included)
// whose part has no count to `out`, in the order the jobs take them.
// slots == 0 and per_job == 0: in input order, one line each. per_job > 0:
// groups of about per_job lines by stride (group g of G holds lines g,
// g + G, ...). Else, for J = slots:
// - with a `queue` (the jobs all run on this machine): J groups of half a
//   slot's share each, group g holding the lines g, g + 2J, g + 4J, ...;
//   the other half goes to the queue (see work_queue.h), class after class
//   (the lines c, c + 2J, ... for c = J + 1 to 2J), in groups of a 2J-th of
//   what is left there each, down to single lines. A job counts its own
//   group, then takes from the queue until it is empty: the slots that are
//   faster or start earlier take more, and the last groups taken are the
//   smallest, so the slots end within a part or two of each other;
// - without: for M = small_groups_a_slot, over C = 5MJ stride classes, J
//   large groups of 4M classes each (four fifths of the parts), started
//   first, then MJ small groups of one class each, which fill in behind the
//   large ones that end first; the smaller they are, the more evenly the
//   slots end, and the more jobs there are to start.
// Each group ends with a blank line (batch_solver skips it; GNU parallel
// cuts the stream there). Returns the number of lines written and of
// groups written to `out` and to the queue; nothing when a write failed.
struct Pending {
    std::int64_t lines = 0;
    std::int64_t groups = 0;
    std::int64_t queued = 0;
};
// M, the small groups a slot: 1 below PARTS_A_SLOT_FOR_TWO parts a slot
// (the scripts' default), 2 from there, and one more each time the parts a
// slot are four times as many, at most SMALL_GROUPS_AT_MOST. A count asked
// to make many parts is a long one, whose tail is worth more jobs (a job
// costs some 10 ms); small groups of 1/(5M) of a slot's share leave the
// slots ending within that of each other, whatever their speed.
inline constexpr std::int64_t PARTS_A_SLOT_FOR_TWO = 1000;
inline constexpr std::int64_t SMALL_GROUPS_AT_MOST = 16;
std::int64_t small_groups_a_slot(std::int64_t lines, std::int64_t slots);

std::optional<Pending> write_pending(const Tally& tally, std::string_view input, std::int64_t slots,
                                     std::int64_t per_job, std::FILE* out,
                                     std::FILE* queue = nullptr);

// The command-line program: returns its exit status.
int run_results(int argc, char** argv);

// The most parts a split may have (board_splitter's bound of --max-parts):
// a record that claims more is refused.
inline constexpr std::int64_t PARTS_AT_MOST = 1000000000;

// Exit statuses besides 0, 1 (usage) and 6 (no memory, as in the other
// programs).
inline constexpr int RESULTS_EXIT_OUTPUT = 7;       // standard output not written
inline constexpr int RESULTS_EXIT_UNREADABLE = 11;  // a results file or the input not read
inline constexpr int RESULTS_EXIT_NO_TOTAL = 12;    // sum: some part without a count, or too large
inline constexpr int RESULTS_EXIT_NO_RECORD = 13;   // no whole record of the split in DIR
inline constexpr int RESULTS_EXIT_OTHER_VERSION = 15;  // id: a record of another version

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_H
