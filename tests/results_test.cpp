// The stored results of a split count, read in-process: which lines count,
// the exact sum and what it lists when parts lack a count, and the parts
// handed to the jobs, grouped by stride.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "part_check.h"
#include "results.h"
#include "test_support.h"

using sudoku::results::Grouping;
using sudoku::results::Pending;
using sudoku::results::Tally;
using sudoku::results::write_pending;

namespace {

const std::string ID = "0123abcd";
const std::string HOST = "host-a";

// Stand-ins for the checks of the parts: any number for each will do.
std::uint64_t check_of(std::int64_t part) {
    return 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(part) + 1;
}

Tally make_tally(std::int64_t parts) {
    std::vector<std::uint64_t> checks(1);
    for (std::int64_t n = 1; n <= parts; ++n) {
        checks.push_back(check_of(n));
    }
    return Tally(parts, ID, std::move(checks));
}

// "NAME<TAB>RESULT<TAB>ID" made whole as a job writes it: the check of the
// part that NAME numbers (part-N...: part N; pact-N... too), then HOST. Every line of
// the text, its line ends kept.
std::string full(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size() || (pos == 0 && text.empty())) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        // The digits after the name's first '-', whatever comes before: a
        // line refused for its name is refused for the name alone.
        std::int64_t part = 0;
        const std::size_t dash = line.find('-');
        for (std::size_t i = dash + 1;
             dash != std::string_view::npos && i < line.size() && line[i] >= '0' && line[i] <= '9';
             ++i) {
            part = part * 10 + (line[i] - '0');
        }
        out += std::string(line) + "\t" + sudoku::counting::part_check_text(check_of(part)) + "\t" +
               HOST;
        if (end < text.size()) {
            out += '\n';
        }
        pos = end + 1;
        if (text.empty()) {
            break;
        }
    }
    return out;
}

// Twelve parts: names part-01.txt to part-12.txt.
Tally twelve() {
    return make_tally(12);
}

struct LineCase {
    const char* name;
    std::string line;
    std::int64_t part;  // the part it gives a count to; 0: none
    std::int64_t count;
};

class ResultLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ResultLine, CountsOnlyWhenWhole) {
    const LineCase& row = GetParam();
    Tally tally = twelve();
    tally.take_line(full(row.line));
    EXPECT_EQ(tally.counted(), row.part == 0 ? 0 : 1);
    for (std::int64_t n = 1; n <= 12; ++n) {
        EXPECT_EQ(tally.has_count(n), n == row.part) << "part " << n;
    }
    if (row.part != 0) {
        // The count it gave: the other parts counted as 0, the sum is it.
        for (std::int64_t n = 1; n <= 12; ++n) {
            if (n == row.part) {
                continue;
            }
            tally.take_line(full("part-" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
                                 ".txt\t0\t" + ID));
        }
        const Tally::Sum sum = tally.sum();
        EXPECT_TRUE(sum.whole);
        EXPECT_EQ(sum.total, sudoku::counting::UInt128(static_cast<std::uint64_t>(row.count)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ResultLine,
    ::testing::Values(LineCase{"Whole", "part-03.txt\t17\t" + ID, 3, 17},
                      LineCase{"LeadingZeros", "part-12.txt\t0042\t" + ID, 12, 42},
                      LineCase{"Zero", "part-01.txt\t0\t" + ID, 1, 0},
                      LineCase{"LargestCount", "part-05.txt\t9223372036854775807\t" + ID, 5,
                               9223372036854775807},
                      LineCase{"CountAbove2To128",
                               "part-05.txt\t340282366920938463463374607431768211456\t" + ID, 0, 0},
                      LineCase{"AnotherSplit", "part-03.txt\t17\tffff", 0, 0},
                      LineCase{"IdCutShort", "part-03.txt\t17\t0123", 0, 0},
                      LineCase{"NoId", "part-03.txt\t17", 0, 0},
                      LineCase{"FourFields", "part-03.txt\t17\t" + ID + "\tx", 0, 0},
                      LineCase{"CarriageReturn", "part-03.txt\t17\t" + ID + "\r", 0, 0},
                      LineCase{"NameOfAnotherWidth", "part-3.txt\t17\t" + ID, 0, 0},
                      LineCase{"OtherPrefix", "pact-03.txt\t17\t" + ID, 0, 0},
                      LineCase{"OtherSuffix", "part-03.tsv\t17\t" + ID, 0, 0},
                      LineCase{"DigitThenALetter", "part-1a.txt\t17\t" + ID, 0, 0},
                      LineCase{"PartZero", "part-00.txt\t17\t" + ID, 0, 0},
                      LineCase{"PartAboveTheSplit", "part-13.txt\t17\t" + ID, 0, 0},
                      LineCase{"NotANumber", "part-03.txt\t1x7\t" + ID, 0, 0},
                      LineCase{"Negative", "part-03.txt\t-17\t" + ID, 0, 0},
                      LineCase{"Failure", "part-03.txt\tFAILED status 7\t" + ID, 0, 0},
                      LineCase{"Empty", "", 0, 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A recount's line (name and count only) in a results file is no stored
// result: no count, and not one of another split either.
TEST(ResultLines, ARecountsLineIsNoStoredResult) {
    Tally tally = twelve();
    tally.take_line("part-03.txt\t17");
    EXPECT_EQ(tally.counted(), 0);
    EXPECT_EQ(tally.other_split(), 0);
    tally.take_line(full("part-03.txt\t17\tffff"));
    EXPECT_EQ(tally.other_split(), 1);
}

TEST(ResultSum, AddsEveryPartExactly) {
    Tally tally = make_tally(3);
    tally.take_text(full("part-1.txt\t4000000000000000000\t" + ID +
                         "\npart-2.txt\t5000000000000000000\t" + ID +
                         "\npart-3.txt\t223372036854775807\t" + ID));  // no final line end
    const Tally::Sum sum = tally.sum();
    EXPECT_TRUE(sum.whole);
    EXPECT_EQ(sum.total, sudoku::counting::UInt128(9223372036854775807u));
    // Past 2^64: counts of the band engine, the empty board's among them.
    Tally large = make_tally(2);
    large.take_text(full("part-1.txt\t6670903752021072936960\t" + ID +
                         "\npart-2.txt\t18446744073709551616\t" + ID + "\n"));
    EXPECT_TRUE(large.sum().whole);
    EXPECT_EQ(sudoku::counting::to_decimal(large.sum().total), "6689350496094782488576");
}

TEST(ResultSum, RefusesATotalAbove2To128) {
    Tally tally = make_tally(2);
    tally.take_text(full("part-1.txt\t340282366920938463463374607431768211455\t" + ID +
                         "\npart-2.txt\t1\t" + ID + "\n"));
    const Tally::Sum sum = tally.sum();
    EXPECT_FALSE(sum.whole);
    EXPECT_TRUE(sum.too_large);
    EXPECT_EQ(sum.without, 0);
}

TEST(ResultSum, ListsThePartsWithoutACountAndWhy) {
    Tally tally = twelve();
    std::string text;
    for (int n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "part-%02d.txt", n);
        if (n != 2 && n != 4 && n != 6 && n != 8) {
            text += std::string(name) + "\t10\t" + ID + "\n";
        }
    }
    text += "part-04.txt\tFAILED status 7\t" + ID + "\n";
    text += "part-06.txt\tFAILED status 137\t" + ID + "\n";
    text +=
        "part-08.txt\tFAILED status 7\t" + ID + "\npart-08.txt\t5\t" + ID + "\n";  // counted later
    text += "part-09.txt\t11\t" + ID + "\n";  // a second, different count
    text += "part-10.txt\t10\t" + ID + "\n";  // the same count again
    tally.take_text(full(text));
    EXPECT_EQ(tally.counted(), 8);
    EXPECT_EQ(tally.failed_only(), 3);  // 4 and 6 failed, 9 has two counts
    const Tally::Sum sum = tally.sum();
    EXPECT_FALSE(sum.whole);
    EXPECT_EQ(sum.without, 4);
    EXPECT_EQ(sum.listed,
              (std::vector<std::string>{"part-02.txt (no result)", "part-04.txt (status 7)",
                                        "part-06.txt (killed by signal 9 (KILL))",
                                        "part-09.txt (two different counts)"}));
}

// A part counted again keeps the count that most of its results give; a
// tie leaves it without one, counted as failed, until a count breaks it.
TEST(ResultSum, ACountGivenMostOftenStandsAndTheOthersAreOverruled) {
    Tally tally = make_tally(2);
    tally.take_text(
        full("part-1.txt\t5\t" + ID + "\npart-2.txt\t3\t" + ID + "\npart-2.txt\t4\t" + ID));
    EXPECT_EQ(tally.counted(), 1);
    EXPECT_EQ(tally.failed_only(), 1);
    EXPECT_EQ(tally.sum().listed, std::vector<std::string>{"part-2.txt (two different counts)"});
    tally.take_line(full("part-2.txt\t4\t" + ID));
    const Tally::Sum sum = tally.sum();
    ASSERT_TRUE(sum.whole);
    EXPECT_EQ(sum.total, sudoku::counting::UInt128(9));
    EXPECT_EQ(sum.overruled, std::vector<std::string>{"part-2.txt: 4 stands; overruled: 3 (1)"});
    tally.take_line(full("part-2.txt\t7\t" + ID));  // 4 twice, 3 once, 7 once: 4 still stands
    EXPECT_EQ(tally.count_of(2), sudoku::counting::UInt128(4));
    tally.take_text(full("part-2.txt\t3\t" + ID + "\npart-2.txt\t3\t" + ID));  // now 3 has most
    EXPECT_EQ(tally.count_of(2), sudoku::counting::UInt128(3));
}

// The hosts that gave a count are kept as bits of 64: the first 63 by
// name, every later one as "others". With 70 hosts, part 1's one host is
// named alone (no bit read past the 64th), and so is part 2's 63rd; part
// 3, counted by the 70th, is "others" (its bit not shifted past the 64th).
TEST(ResultSum, SeventyHostsAreNamedByTheFirst63AndOthers) {
    Tally tally = make_tally(4);
    auto line = [&](int part, int host) {
        return "part-" + std::to_string(part) + ".txt\t5\t" + ID + "\t" +
               sudoku::counting::part_check_text(check_of(part)) + "\th" + std::to_string(host);
    };
    tally.take_line(line(1, 0));
    for (int host = 0; host < 70; ++host) {
        tally.take_line(line(4, host));
    }
    tally.take_line(line(2, 62));
    tally.take_line(line(3, 69));
    EXPECT_EQ(tally.hosts_of_standing(1), "h0");
    EXPECT_EQ(tally.hosts_of_standing(2), "h62");
    EXPECT_EQ(tally.hosts_of_standing(3), "others");
    std::string all = "h0";
    for (int host = 1; host < 63; ++host) {
        // (Appended piece by piece: g++ 12 on s390x takes ", h" + a
        // temporary for an overlapping copy, -Wrestrict.)
        all += ", h";
        all += std::to_string(host);
    }
    EXPECT_EQ(tally.hosts_of_standing(4), all + ", others");
}

// A count whose check is not that of the part as the split makes it (its
// input line was changed before the job read it) gives the part nothing,
// and says why; so does a line without its host.
TEST(ResultSum, ACountOfOtherValuesThanThePartsIsNotTaken) {
    Tally tally = make_tally(2);
    tally.take_line(full("part-1.txt\t5\t" + ID));
    tally.take_line("part-2.txt\t9\t" + ID + "\t" + sudoku::counting::part_check_text(check_of(1)) +
                    "\t" + HOST);
    tally.take_line("part-2.txt\t9\t" + ID + "\t" + sudoku::counting::part_check_text(check_of(2)) +
                    "\t");
    tally.take_line("part-2.txt\t9\t" + ID + "\tnot-a-check\t" + HOST);
    EXPECT_FALSE(tally.has_count(2));
    EXPECT_EQ(tally.failed_only(), 1);
    EXPECT_EQ(tally.sum().listed,
              std::vector<std::string>{"part-2.txt (a result of other values than the part's)"});
    tally.take_line(full("part-2.txt\t9\t" + ID));
    EXPECT_EQ(tally.sum().total, sudoku::counting::UInt128(14));
}

TEST(ResultSum, ListsTwentyOfMany) {
    const Tally tally = make_tally(25);
    const Tally::Sum sum = tally.sum();
    EXPECT_EQ(sum.without, 25);
    ASSERT_EQ(sum.listed.size(), 20u);
    EXPECT_EQ(sum.listed.back(), "part-20.txt (no result)");
}

// What write_pending writes for the jobs and, with `with_queue`, for the
// queue.
struct Written {
    std::string jobs;
    std::string queue;
    Pending pending;
};
Written run_pending(const Tally& tally, const std::string& input, const Grouping& grouping,
                    bool with_queue = false) {
    char* jobs = nullptr;
    char* queue = nullptr;
    std::size_t jobs_size = 0;
    std::size_t queue_size = 0;
    std::FILE* jobs_out = open_memstream(&jobs, &jobs_size);
    std::FILE* queue_out = with_queue ? open_memstream(&queue, &queue_size) : nullptr;
    const std::optional<Pending> written =
        write_pending(tally, input, grouping, jobs_out, queue_out);
    std::fclose(jobs_out);
    if (queue_out != nullptr) {
        std::fclose(queue_out);
    }
    Written result{std::string(jobs, jobs_size),
                   queue != nullptr ? std::string(queue, queue_size) : std::string(),
                   written.value_or(Pending{})};
    std::free(jobs);
    std::free(queue);
    EXPECT_TRUE(written.has_value());
    return result;
}

// The names of the lines of each group of `text` (groups end with a blank
// line).
std::vector<std::vector<std::string>> groups_of(std::string_view text) {
    std::vector<std::vector<std::string>> groups(1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) {
            groups.emplace_back();
        } else {
            groups.back().emplace_back(line.substr(0, line.find(' ')));
        }
    }
    if (groups.back().empty()) {
        groups.pop_back();
    }
    return groups;
}

// The text that write_pending gives for the part lines 1 to `parts`, with
// the parts in `counted` already counted.
std::string pending_text(std::int64_t parts, const std::vector<int>& counted,
                         const Grouping& grouping, Pending& pending) {
    Tally tally = make_tally(parts);
    std::string input;
    for (int n = 1; n <= parts; ++n) {
        input += "part-" + std::string(n < 10 && parts >= 10 ? "0" : "") + std::to_string(n) +
                 ".txt 1 2\n";
    }
    for (int n : counted) {
        tally.take_line(full("part-" + std::string(n < 10 && parts >= 10 ? "0" : "") +
                             std::to_string(n) + ".txt\t1\t" + ID));
    }
    Written written = run_pending(tally, input, grouping);
    pending = written.pending;
    return std::move(written.jobs);
}

// Short names for the expected text: part n's line.
std::string lines(std::initializer_list<int> parts) {
    std::string text;
    for (int n : parts) {
        text += "part-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt 1 2\n";
    }
    return text;
}

// The groups that write_pending gives for part lines 1 to PARTS, the parts
// in COUNTED already counted.
struct GroupsCase {
    const char* name;
    std::int64_t parts;
    std::vector<int> counted;
    Grouping grouping;
    std::string text;
    std::int64_t lines;
    std::int64_t groups;
};
SUDOKU_TEST_CASE_NAME(GroupsCase)

class PendingGroups : public ::testing::TestWithParam<GroupsCase> {};

TEST_P(PendingGroups, AreTheStrideClassesOfTheLinesLeft) {
    const GroupsCase& row = GetParam();
    Pending pending;
    EXPECT_EQ(pending_text(row.parts, row.counted, row.grouping, pending), row.text);
    EXPECT_EQ(pending.lines, row.lines);
    EXPECT_EQ(pending.groups, row.groups);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, PendingGroups,
    ::testing::Values(
        // Part 3 is counted: eleven lines, whose positions fall in 5 classes
        // (1, 6, 11 | 2, 7 | 3, 8 | 4, 9 | 5, 10): four in the large group.
        GroupsCase{"OneSlotTakesFourStrideClassesThenOne",
                   12,
                   {3},
                   {.slots = 1},
                   lines({1, 7, 12, 2, 8, 4, 9, 5, 10}) + "\n" + lines({6, 11}) + "\n",
                   11,
                   2},
        // 10 classes over 12 parts: large {1..4} {5..8}, small {9} {10};
        // classes 1 and 2 also hold parts 11 and 12.
        GroupsCase{"TwoSlotsGiveTwoLargeAndTwoSmallGroups",
                   12,
                   {},
                   {.slots = 2},
                   lines({1, 11, 2, 12, 3, 4}) + "\n" + lines({5, 6, 7, 8}) + "\n" + lines({9}) +
                       "\n" + lines({10}) + "\n",
                   12,
                   4},
        // Three groups of about 4: classes of 3.
        GroupsCase{"PerJobGivesEqualStrideGroups",
                   10,
                   {},
                   {.per_job = 4},
                   lines({1, 4, 7, 10}) + "\n" + lines({2, 5, 8}) + "\n" + lines({3, 6, 9}) + "\n",
                   10,
                   3},
        // An array's tasks: group g of G is the lines g, g + G, ..., of the
        // lines left (parts 1, 5 and 10 are counted).
        GroupsCase{"GroupsGivesOneStrideClassEach",
                   10,
                   {1, 5, 10},
                   {.groups = 3},
                   lines({2, 6, 9}) + "\n" + lines({3, 7}) + "\n" + lines({4, 8}) + "\n",
                   7,
                   3},
        // More tasks than lines: a line each, and no empty group.
        GroupsCase{"GroupsAboveTheLinesGivesALineEach",
                   12,
                   {3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                   {.groups = 1000000000},
                   lines({1}) + "\n" + lines({2}) + "\n",
                   2,
                   2},
        GroupsCase{"UngroupedKeepsTheOrderAndSkipsCountedParts",
                   12,
                   {1, 12, 5},
                   {},
                   lines({2, 3, 4, 6, 7, 8, 9, 10, 11}),
                   9,
                   0},
        GroupsCase{"NothingLeftGivesNoGroup", 3, {1, 2, 3}, {.slots = 4}, "", 0, 0}),
    sudoku_test::case_name);

// groups_for tells beforehand how many groups write_pending writes (one
// for lines left ungrouped), for every grouping, with and without a
// queue: the plan makes that many check parts at most, one a group.
TEST(PendingParts, GroupsForTellsTheGroupsWritten) {
    for (std::int64_t parts = 0; parts <= 130; parts += parts < 20 ? 1 : 11) {
        const Tally tally = make_tally(parts);
        std::string input;
        for (std::int64_t n = 1; n <= parts; ++n) {
            input += tally.name_of(n) + " 1\n";
        }
        std::vector<std::pair<Grouping, bool>> groupings = {{Grouping{}, false}};
        for (std::int64_t k = 1; k <= 7; ++k) {
            groupings.push_back({Grouping{.slots = k}, false});
            groupings.push_back({Grouping{.slots = k}, true});
            groupings.push_back({Grouping{.per_job = k}, false});
            groupings.push_back({Grouping{.groups = k}, false});
        }
        for (const auto& [grouping, queue] : groupings) {
            const Written written = run_pending(tally, input, grouping, queue);
            const std::int64_t want = written.pending.groups > 0 ? written.pending.groups
                                      : parts > 0                ? 1
                                                                 : 0;
            EXPECT_EQ(sudoku::results::groups_for(parts, grouping, queue), want)
                << parts << " parts, slots " << grouping.slots << " per job " << grouping.per_job
                << " groups " << grouping.groups << (queue ? " with a queue" : "");
        }
    }
}

// Groups or a queue that cannot be written give no plan.
TEST(PendingParts, OutputThatFailsGivesNothing) {
    const Tally tally = make_tally(3);
    const std::string input = lines({1, 2, 3});
    std::FILE* const full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(write_pending(tally, input, {.slots = 1}, full, nullptr).has_value());
    EXPECT_FALSE(write_pending(tally, input, {.slots = 1}, memory, full).has_value());
    EXPECT_TRUE(write_pending(tally, input, {.slots = 1}, memory, nullptr).has_value());
    std::fclose(full);
    std::fclose(memory);
    std::free(text);
}

// More parts a slot, more small groups: 1 below 1000 parts a slot, then
// one more each time the parts a slot are four times as many, at most 16.
TEST(PendingParts, SmallGroupsGrowWithThePartsASlot) {
    using sudoku::results::small_groups_a_slot;
    EXPECT_EQ(small_groups_a_slot(999, 1), 1);
    EXPECT_EQ(small_groups_a_slot(1000, 1), 2);
    EXPECT_EQ(small_groups_a_slot(15 * 3999, 15), 2);
    EXPECT_EQ(small_groups_a_slot(15 * 4000, 15), 3);
    EXPECT_EQ(small_groups_a_slot(15 * 16000, 15), 4);
    EXPECT_EQ(small_groups_a_slot(std::int64_t{1} << 60, 1), 16);
}

TEST(PendingParts, TwoSmallGroupsASlotOverTenClasses) {
    // 2000 lines, one slot: M = 2, C = 10 classes; one large group of
    // classes 1 to 8 (1600 lines), then classes 9 and 10 alone (200 each).
    Tally tally = make_tally(2000);
    std::string input;
    for (int n = 1; n <= 2000; ++n) {
        input += tally.name_of(n) + " 1\n";
    }
    const Written written = run_pending(tally, input, {.slots = 1});
    EXPECT_EQ(written.pending.groups, 3);
    std::vector<std::size_t> sizes;
    std::vector<std::string> firsts;
    for (const std::vector<std::string>& group : groups_of(written.jobs)) {
        sizes.push_back(group.size());
        firsts.push_back(group.front());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1600, 200, 200}));
    EXPECT_EQ(firsts,
              (std::vector<std::string>{"part-0001.txt", "part-0009.txt", "part-0010.txt"}));
}

const std::string QUEUE_HEADER = "sudoku-queue 1 00000000000000000036\n";

TEST(PendingParts, WithAQueueHalfGoesToTheJobsAndHalfToTheQueueInShrinkingGroups) {
    Tally tally = make_tally(12);
    tally.take_line(full("part-03.txt\t1\t" + ID));
    std::string input;
    for (int n = 1; n <= 12; ++n) {
        input += tally.name_of(n) + " 1 2\n";
    }
    // Eleven lines left (parts 1, 2, 4, ..., 12); two slots, four classes of
    // their positions: 1 and 2 for the jobs, 3 and 4 in the queue, cut in
    // groups of a quarter of what is left there (5 lines: 2, then 1s).
    const Written w = run_pending(tally, input, {.slots = 2}, true);
    EXPECT_EQ(w.jobs, lines({1, 6, 10}) + "\n" + lines({2, 7, 11}) + "\n");
    EXPECT_EQ(w.queue, QUEUE_HEADER + lines({4, 8}) + "\n" + lines({12}) + "\n" + lines({5}) +
                           "\n" + lines({9}) + "\n");
    EXPECT_EQ(w.pending.lines, 11);
    EXPECT_EQ(w.pending.groups, 2);
    EXPECT_EQ(w.pending.queued, 4);
}

// At scale: every line once, half of them in the jobs' groups, and the
// queue's groups never growing, from a 2J-th of its half down to one line.
TEST(PendingParts, AQueueOfManyPartsShrinksToSingleLines) {
    const std::int64_t parts = 10000;
    Tally tally = make_tally(parts);
    std::string input;
    for (std::int64_t n = 1; n <= parts; ++n) {
        input += tally.name_of(n) + " 1\n";
    }
    const Written w = run_pending(tally, input, {.slots = 15}, true);
    ASSERT_TRUE(w.queue.starts_with(QUEUE_HEADER));
    std::vector<int> seen(parts + 1, 0);
    // The size of each group; each line's part is marked seen.
    auto group_sizes = [&](std::string_view text) {
        std::vector<std::int64_t> sizes;
        for (const std::vector<std::string>& group : groups_of(text)) {
            sizes.push_back(static_cast<std::int64_t>(group.size()));
            for (const std::string& name : group) {
                seen[static_cast<std::size_t>(tally.index_of(name))] += 1;
            }
        }
        return sizes;
    };
    const std::vector<std::int64_t> jobs = group_sizes(w.jobs);
    const std::vector<std::int64_t> queued = group_sizes(std::string_view(w.queue).substr(36));
    // Classes 1 to 10 of 30 hold 334 lines, 11 to 30 hold 333.
    std::vector<std::int64_t> want(15, 334);
    std::fill(want.begin() + 10, want.end(), 333);
    EXPECT_EQ(jobs, want);
    EXPECT_EQ(w.pending.queued, static_cast<std::int64_t>(queued.size()));
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.front(), 167);  // 4995 / 30, rounded up
    EXPECT_EQ(queued.back(), 1);
    EXPECT_TRUE(std::is_sorted(queued.rbegin(), queued.rend()));
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), parts);
}

}  // namespace
