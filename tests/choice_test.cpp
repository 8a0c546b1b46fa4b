// The choice of a count by the band engine, a row a case: one part and
// one job here under 30 s on this machine's cores (whatever the hosts),
// 4 parts a host otherwise, said without an estimate or with only a floor
// of the engine's time; a folder's split
// and a --parts given keep their parts, and the groups are one a job slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "choice.h"
#include "test_support.h"

using sudoku::results::Choice;
using sudoku::results::ChoiceInput;

namespace {

struct ChoiceCase {
    const char* name;
    ChoiceInput input;
    std::optional<std::int64_t> parts;
    std::int64_t groups;
    bool one_here;
    std::string said;
};
SUDOKU_TEST_CASE_NAME(ChoiceCase)

class BandChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BandChoice, IsWhereAndInHowManyParts) {
    const Choice choice = sudoku::results::choose(GetParam().input);
    EXPECT_EQ(choice.parts, GetParam().parts);
    EXPECT_EQ(choice.groups, GetParam().groups);
    EXPECT_EQ(choice.one_here, GetParam().one_here);
    EXPECT_EQ(choice.said, GetParam().said);
}

// HOSTS hosts, SLOTS slots, an estimate of SECONDS on one core over CORES
// cores here (none for a negative SECONDS).
ChoiceInput input(std::int64_t hosts, std::int64_t slots, double seconds, std::int64_t cores) {
    ChoiceInput in;
    in.hosts = hosts;
    in.slots = slots;
    if (seconds >= 0) {
        in.seconds_on_one_core = seconds;
    }
    in.cores_here = cores;
    return in;
}
// An estimate that could tell only a floor of SECONDS on one core.
ChoiceInput floor_of(ChoiceInput in, double seconds) {
    in.more_than_on_one_core = seconds;
    return in;
}
ChoiceInput given(ChoiceInput in) {
    in.parts_given = true;
    return in;
}
ChoiceInput split(ChoiceInput in) {
    in.split_made = true;
    return in;
}

const std::string HERE =
    "under 30 s by the estimate: the board is one part, counted by one job on this machine";

INSTANTIATE_TEST_SUITE_P(
    Cases, BandChoice,
    ::testing::Values(
        // 400 s on one core over 15 cores: 26.7 s here.
        ChoiceCase{"under_30_s_here", input(1, 1, 400, 15), 1, 1, true, HERE},
        ChoiceCase{"under_30_s_here_whatever_the_hosts", input(3, 3, 400, 15), 1, 1, true, HERE},
        // 30 s here exactly is not under it.
        ChoiceCase{"30_s_here", input(2, 2, 450, 15), 8, 2, false, ""},
        ChoiceCase{"long_over_two_hosts", input(2, 2, 36000, 15), 8, 2, false, ""},
        ChoiceCase{"quick_on_many_cores_but_not_on_one", input(1, 1, 40, 1), 4, 1, false, ""},
        ChoiceCase{"no_estimate_one_host", input(1, 1, -1, 15), 4, 1, false,
                   "no estimate: the board is counted in 4 parts over 1 host"},
        ChoiceCase{"no_estimate_two_hosts_two_jobs_each", input(2, 4, -1, 15), 8, 4, false,
                   "no estimate: the board is counted in 8 parts over 2 hosts"},
        // A floor under 30 s here says nothing of the time: spread.
        ChoiceCase{"only_a_floor", floor_of(input(2, 2, -1, 15), 15), 8, 2, false,
                   "the estimate tells only a floor of the engine's time: the board is counted "
                   "in 8 parts over 2 hosts"},
        ChoiceCase{"parts_given", given(input(2, 2, 1, 15)), std::nullopt, 2, false, ""},
        ChoiceCase{"a_split_there", split(input(2, 2, -1, 15)), std::nullopt, 2, false, ""}),
    sudoku_test::case_name);

}  // namespace
