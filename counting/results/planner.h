// The planner of a split count: the part lines still to count in, the
// jobs' groups and the queue of one machine's jobs out (see work_queue.h).
// How the lines are grouped decides how evenly the job slots end.
#ifndef SUDOKU_PLANNER_H
#define SUDOKU_PLANNER_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sudoku::results {

// How the lines are grouped: by at most one of these (none: one line each,
// in input order, no group).
struct Grouping {
    std::int64_t slots = 0;    // for J job slots, as below
    std::int64_t per_job = 0;  // groups of about K lines
    std::int64_t groups = 0;  // G groups, one a task of an array (fewer when there are fewer lines)
};

// Writes `lines` (part lines still to count, without their line ends) to
// `out`, grouped in the order the jobs take them. per_job K or groups G:
// groups by stride (group g of G holds the lines g, g + G, ...; with K, G
// is the lines over K, rounded up), of an even share of the tree each.
// slots J:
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
// cuts the stream there). Each group written to `out` starts with one of
// `check_lines` (group g: line g modulo their number), and with no group
// at all they come first; the queue's groups have none, since every job
// takes from the queue after its own group. So every job counts a check
// part before any part: a host whose results count has counted one.
// Returns the number of lines written and of groups written to `out` and
// to the queue; nothing when a write failed.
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

// How many groups write_groups writes to `out` for `lines` lines (1 for
// no grouping: the lines as one run).
std::int64_t groups_for(std::int64_t lines, const Grouping& grouping, bool queue);

std::optional<Pending> write_groups(const std::vector<std::string_view>& lines,
                                    const Grouping& grouping, std::FILE* out,
                                    std::FILE* queue = nullptr,
                                    const std::vector<std::string>& check_lines = {});

}  // namespace sudoku::results

#endif  // SUDOKU_PLANNER_H
