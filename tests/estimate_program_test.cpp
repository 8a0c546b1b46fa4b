// board_estimate end to end: exact counts where the search ends within the
// measuring time, a seeded estimate repeated, the empty board, no
// completion reached, and every bad board and command line.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using sudoku_test::RunResult;
using sudoku_test::TempFile;

namespace {

RunResult estimate(const std::vector<std::string>& args, const char* stdout_path = nullptr) {
    return sudoku_test::run_program(BOARD_ESTIMATE_PATH, args, {.stdout_path = stdout_path});
}

std::string data(const char* name) {
    return std::string(SUDOKU_TEST_DATA_DIR) + "/" + name;
}

// The first `n` lines of `text`.
std::string first_lines(const std::string& text, int n) {
    std::size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; ++i) {
        end = text.find('\n', end == 0 ? 0 : end + 1);
    }
    return text.substr(0, end == std::string::npos ? text.size() : end + 1);
}

struct ExactCase {
    const char* name;
    const char* board;
    const char* counted;  // the first two lines
};
SUDOKU_TEST_CASE_NAME(ExactCase)

class BoardEstimateExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(BoardEstimateExact, SaysTheCountIsExact) {
    // (--probes bounds the exact attempt by steps, not by time.)
    const RunResult r = estimate({"--probes", "1000", data(GetParam().board)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_lines(r.out, 2), GetParam().counted) << r.out;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\ntime: (under 1 ms|[0-9.]+ s) on one core\n$")))
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardEstimateExact,
    ::testing::Values(
        ExactCase{"Complete", "complete.txt",
                  "completions: 1 (exact: the search ended within the measuring time)\n"
                  "search steps: 0 (exact)\n"},
        ExactCase{"NoCompletion", "dead_end.txt",
                  "completions: 0 (exact: the search ended within the measuring time)\n"
                  "search steps: 3 (exact)\n"},
        ExactCase{"FinishedAtOnce", "fanout_nine.txt",
                  "completions: 4984 (exact: the search ended within the measuring time)\n"
                  "search steps: 692830 (exact)\n"}),
    sudoku_test::case_name);

// The empty board: some 6.67e21 completions, in scientific form, and the
// same report again from the same seed and number of probes (but for the
// measured step rate).
TEST(BoardEstimate, EmptyBoardIsEstimatedAndRepeatable) {
    const TempFile empty(sudoku_test::empty_board_text(9));
    const std::vector<std::string> args = {"--probes", "100000", "--seed", "42", empty.path()};
    const RunResult r = estimate(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m,
                          std::regex("\ncompletions: about ([0-9.]+e\\+[0-9]+), 95 % interval "
                                     "([0-9.]+e\\+[0-9]+) to ([0-9.]+e\\+[0-9]+)\n")))
        << r.out;
    const double about = std::stod(m[1].str());
    EXPECT_GT(about, 3e21) << r.out;
    EXPECT_LT(about, 1.5e22) << r.out;
    EXPECT_LT(std::stod(m[2].str()), about);
    EXPECT_GT(std::stod(m[3].str()), about);
    EXPECT_NE(r.out.find("seed 42: 100000 probes ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" years on one core"), std::string::npos) << r.out;
    const RunResult again = estimate(args);
    EXPECT_EQ(first_lines(again.out, 3).substr(again.out.find('\n')),
              first_lines(r.out, 3).substr(r.out.find('\n')));
    // The options it says repeat it, the pilot's choice among them, do.
    ASSERT_TRUE(
        std::regex_search(r.out, m,
                          std::regex("^seed 42: 100000 probes \\([0-9.]+ effective\\) in [^,]*, "
                                     "exact below ([0-9]+) open cells \\(repeat "
                                     "with --seed 42 --probes 100000 --finish-at ([0-9]+)\\)\n")))
        << r.out;
    EXPECT_EQ(m[1].str(), m[2].str());
    // (The pilot's candidates, as the manual names them.)
    EXPECT_TRUE(m[1] == "24" || m[1] == "30" || m[1] == "36" || m[1] == "42") << m[1];
    const RunResult repeated =
        estimate({"--seed", "42", "--probes", "100000", "--finish-at", m[2].str(), empty.path()});
    EXPECT_EQ(first_lines(repeated.out, 3).substr(repeated.out.find('\n')),
              first_lines(r.out, 3).substr(r.out.find('\n')));
}

// A board with one completion deep in a large tree: plain probes reach
// none, and it says so instead of an estimate of 0.
TEST(BoardEstimate, NoCompletionReachedIsSaid) {
    const RunResult r = estimate({"--probes", "2000", "--seed", "1", "--finish-at", "0",
                                  std::string(SUDOKU_BENCH_BOARDS_DIR) + "/hard_unique.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ncompletions: no completion reached in 2000 probes\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nsearch steps: about "), std::string::npos) << r.out;
}

// --brief: the one line the counting scripts pass on; --record: the
// estimate kept for count_results, which reads it back as the time of the
// whole count on the slots.
struct BriefCase {
    const char* name;
    std::vector<std::string> args;  // before --brief --record FILE BOARD
    std::string board;              // a path; empty: the empty board
    std::string line;               // a regular expression
    std::string seconds;            // what count_results estimate prints
};
SUDOKU_TEST_CASE_NAME(BriefCase)

class BoardEstimateBrief : public ::testing::TestWithParam<BriefCase> {};

TEST_P(BoardEstimateBrief, OneLineAndTheRecordCountResultsReads) {
    const BriefCase& row = GetParam();
    const sudoku_test::TempDir dir;
    const TempFile empty(sudoku_test::empty_board_text(9));
    const std::string record = (dir.path() / "estimate").string();
    std::vector<std::string> args = row.args;
    args.insert(args.end(),
                {"--brief", "--record", record, row.board.empty() ? empty.path() : row.board});
    const RunResult r = estimate(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(row.line))) << r.out;
    const RunResult read =
        sudoku_test::run_program(COUNT_RESULTS_PATH, {"estimate", dir.path().string()});
    EXPECT_EQ(read.status, 0) << read.err << sudoku_test::read_file(record);
    EXPECT_TRUE(std::regex_match(read.out, std::regex(row.seconds)))
        << read.out << sudoku_test::read_file(record);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardEstimateBrief,
    ::testing::Values(
        BriefCase{"Exact",
                  {"--probes", "1000"},
                  data("fanout_nine.txt"),
                  "4984 solutions \\(exact: counted here in [0-9.]+ (ms|s)\\)\n",
                  "[01] 4984\n"},
        BriefCase{"OneSolution",
                  {"--probes", "1000"},
                  data("complete.txt"),
                  "1 solution \\(exact: counted here in under 1 ms\\)\n",
                  "0 1\n"},
        BriefCase{"Estimated",
                  {"--probes", "4000", "--seed", "1", "--slots", "4"},
                  "",
                  "about [0-9.]+e\\+2[12] solutions \\(95 %: [0-9.]+e\\+2[12] to "
                  "[0-9.]+e\\+2[12]\\); about [0-9.e+]+ years on 4 slots\n",
                  "1000000000000 -\n"},
        BriefCase{"NoneReached",
                  {"--probes", "2000", "--seed", "1", "--finish-at", "0", "--slots", "2"},
                  std::string(SUDOKU_BENCH_BOARDS_DIR) + "/hard_unique.txt",
                  "no solution reached in 2000 probes; about [0-9.]+ (s|minutes) on 2 slots\n",
                  "[0-9]+ -\n"}),
    sudoku_test::case_name);

TEST(BoardEstimate, ARecordThatCannotBeWrittenIsStatusSeven) {
    const RunResult r = estimate(
        {"--probes", "10", "--record", "/nonexistent/folder/estimate", data("complete.txt")});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err,
              "board_estimate: /nonexistent/folder/estimate: cannot be written: No such file or "
              "directory\n");
    EXPECT_EQ(r.out, "");
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err_start;
};
SUDOKU_TEST_CASE_NAME(RefusedCase)

class BoardEstimateRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BoardEstimateRefuses, WithItsStatusAndMessage) {
    const RunResult r = estimate(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.err.substr(0, GetParam().err_start.size()), GetParam().err_start) << r.err;
    EXPECT_EQ(r.out, "");
}

const std::string USAGE = "Usage: board_estimate [--seconds T | --probes N]";

INSTANTIATE_TEST_SUITE_P(
    BadInput, BoardEstimateRefuses,
    ::testing::Values(
        RefusedCase{"MissingFile",
                    {"/nonexistent/board.txt"},
                    2,
                    "board_estimate: /nonexistent/board.txt: cannot open or read the file\n"},
        RefusedCase{"BadValue",
                    {data("refused/bad_value.txt")},
                    4,
                    "board_estimate: " + data("refused/bad_value.txt") +
                        ": a value that is not a number from 0 to 9\n"},
        RefusedCase{"RepeatedClue",
                    {data("refused/repeated_clue.txt")},
                    5,
                    "board_estimate: " + data("refused/repeated_clue.txt") +
                        ": a clue repeated in a row, a column or a box\n"},
        RefusedCase{"NoBoard", {}, 1, "board_estimate: no board\n" + USAGE},
        RefusedCase{"TwoBoards", {"a", "b"}, 1, "board_estimate: one board only\n" + USAGE},
        RefusedCase{"ZeroSeconds", {"--seconds", "0", "b"}, 1, "board_estimate: --seconds: "},
        RefusedCase{
            "SecondsNotANumber", {"--seconds", "2s", "b"}, 1, "board_estimate: --seconds: "},
        RefusedCase{"NegativeSeconds", {"--seconds", "-1", "b"}, 1, "board_estimate: --seconds: "},
        RefusedCase{"ZeroProbes", {"--probes", "0", "b"}, 1, "board_estimate: --probes: "},
        RefusedCase{"SecondsAndProbes",
                    {"--seconds", "1", "--probes", "5", "b"},
                    1,
                    "board_estimate: --seconds and --probes: one or the other\n"},
        RefusedCase{"NegativeSeed", {"--seed", "-1", "b"}, 1, "board_estimate: --seed: "},
        RefusedCase{"ZeroSlots", {"--slots", "0", "b"}, 1, "board_estimate: --slots: "},
        RefusedCase{
            "FinishPastTheBoard", {"--finish-at", "82", "b"}, 1, "board_estimate: --finish-at: "},
        RefusedCase{"UnknownOption",
                    {"--width", "3", "b"},
                    1,
                    "board_estimate: unknown option --width\n" + USAGE},
        RefusedCase{"MissingValue", {"b", "--seed"}, 1, "board_estimate: --seed needs a value\n"}),
    sudoku_test::case_name);

// A time so short that the exact attempt takes all of it (as on a machine
// under load) still gets a round of probes and an estimate, never one of
// no probes.
TEST(BoardEstimate, NoTimeLeftStillGivesARoundOfProbes) {
    const RunResult r = estimate(
        {"--seconds", "0.000001", std::string(SUDOKU_BENCH_BOARDS_DIR) + "/minute_long.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("^seed [0-9]+: 64 probes \\([0-9.]+ effective\\) in ")))
        << r.out;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\nsearch steps: about [0-9.]+ (million|billion)")))
        << r.out;
}

// Probes whose estimates are carried by a few of them tell no interval:
// the normal one would not hold the count 95 times in 100. Here 64 probes
// of progress.txt are worth one (it has 134256 completions; the interval
// would be 0 to 38841), 1024 about 17; one probe has no spread at all.
TEST(BoardEstimate, TooFewEffectiveProbesTellNoInterval) {
    const std::string progress = std::string(SUDOKU_EXAMPLES_DIR) + "/progress.txt";
    const std::string minute_long = std::string(SUDOKU_BENCH_BOARDS_DIR) + "/minute_long.txt";
    for (const auto& [probes, board] : {std::pair{"64", progress}, std::pair{"1024", progress}}) {
        SCOPED_TRACE(std::string(probes) + " probes of " + board);
        const RunResult r =
            estimate({"--probes", probes, "--seed", "4", "--finish-at", "24", board});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex("\ncompletions: about [0-9.]+( million)? \\(too few probes for an "
                              "interval\\)\n")))
            << r.out;
        EXPECT_EQ(r.out.find("95 %"), std::string::npos) << r.out;
        const RunResult brief =
            estimate({"--probes", probes, "--seed", "4", "--finish-at", "24", "--brief", board});
        EXPECT_NE(brief.out.find("(too few probes for an interval)"), std::string::npos)
            << brief.out;
    }
    const RunResult one =
        estimate({"--probes", "1", "--seed", "3", "--finish-at", "0", minute_long});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(std::regex_search(
        one.out, std::regex("\nsearch steps: about [0-9]+ \\(too few probes for an interval\\)\n")))
        << one.out;
}

TEST(BoardEstimate, TooFewValuesIsStatusThree) {
    const TempFile board("1 2 3\n");
    const RunResult r = estimate({board.path()});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(": the file ends too early"), std::string::npos) << r.err;
}

TEST(BoardEstimate, HelpAndOutputThatFails) {
    const RunResult help = estimate({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.substr(0, USAGE.size()), USAGE);
    const RunResult full = estimate({data("complete.txt")}, "/dev/full");
    EXPECT_EQ(full.status, 7);
    EXPECT_NE(full.err.find("board_estimate: standard output cannot be written"), std::string::npos)
        << full.err;
}

}  // namespace
