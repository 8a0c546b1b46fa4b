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

// Line `n` (from 1) of `text`, without its end.
std::string line_of(const std::string& text, int n) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return line;
}

struct ExactCase {
    const char* name;
    const char* engine;
    const char* board;
    const char* counted;  // the first line
    const char* steps;    // the plain search's last line; "" for the engine
};
SUDOKU_TEST_CASE_NAME(ExactCase)

class BoardEstimateExact : public ::testing::TestWithParam<ExactCase> {};

// The answer first, then what to do next: nothing.
TEST_P(BoardEstimateExact, SaysTheCountIsExact) {
    // (--probes bounds the plain search's attempt by steps, not by time;
    // the engine's attempt is bounded by time, so it gets half of a minute
    // for these boards of milliseconds, and ends as soon as it has counted.)
    const ExactCase& row = GetParam();
    const std::string engine = row.engine;
    const RunResult r =
        engine == "plain"
            ? estimate({"--probes", "1000", "--engine", "plain", data(GetParam().board)})
            : estimate({"--seconds", "60", "--engine", "band", data(GetParam().board)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(r.out, 1), row.counted) << r.out;
    EXPECT_TRUE(std::regex_match(
        line_of(r.out, 2),
        std::regex("time: (under 1 ms|[0-9.]+ (ms|s)) on (one core|[0-9]+ threads?)")))
        << r.out;
    EXPECT_EQ(line_of(r.out, 3), "next: nothing more to count: this is the count") << r.out;
    EXPECT_EQ(line_of(r.out, 4), row.steps) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardEstimateExact,
    ::testing::Values(ExactCase{"Complete", "plain", "complete.txt",
                                "completions: 1 (exact: counted by the plain search)",
                                "search steps: 0 (exact)"},
                      ExactCase{"NoCompletion", "plain", "dead_end.txt",
                                "completions: 0 (exact: counted by the plain search)",
                                "search steps: 3 (exact)"},
                      ExactCase{"FinishedAtOnce", "plain", "fanout_nine.txt",
                                "completions: 4984 (exact: counted by the plain search)",
                                "search steps: 692830 (exact)"},
                      ExactCase{"CompleteByTheEngine", "band", "complete.txt",
                                "completions: 1 (exact: counted by the band engine)", ""},
                      ExactCase{"NoCompletionByTheEngine", "band", "dead_end.txt",
                                "completions: 0 (exact: counted by the band engine)", ""},
                      ExactCase{"ByTheEngine", "band", "many_solutions.txt",
                                "completions: 351000 (exact: counted by the band engine)", ""}),
    sudoku_test::case_name);

// The empty board: some 6.67e21 completions, in scientific form, more
// than the engine's attempt, and the same report again from the same seed
// and number of probes (but for the measured times).
TEST(BoardEstimate, EmptyBoardIsEstimatedAndRepeatable) {
    const TempFile empty(sudoku_test::empty_board_text(9));
    const std::vector<std::string> args = {"--probes", "100000", "--seed", "42", empty.path()};
    const RunResult r = estimate(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m,
                          std::regex("^completions: about ([0-9.]+e\\+[0-9]+), 95 % interval "
                                     "([0-9.]+e\\+[0-9]+) to ([0-9.]+e\\+[0-9]+)\n")))
        << r.out;
    EXPECT_TRUE(std::regex_match(
        line_of(r.out, 2),
        std::regex("time: (more than|about) [0-9.]+ (ms|s|minutes) by the band engine on "
                   "([0-9]+ threads|one thread); the plain search: about [0-9.e+]+ years on one "
                   "core, .*")))
        << r.out;
    EXPECT_TRUE(line_of(r.out, 3).starts_with("next: batch_solver --progress " + empty.path()))
        << r.out;
    const double about = std::stod(m[1].str());
    EXPECT_GT(about, 3e21) << r.out;
    EXPECT_LT(about, 1.5e22) << r.out;
    EXPECT_LT(std::stod(m[2].str()), about);
    EXPECT_GT(std::stod(m[3].str()), about);
    const RunResult again = estimate(args);
    EXPECT_EQ(line_of(again.out, 1), line_of(r.out, 1));
    EXPECT_EQ(line_of(again.out, 4), line_of(r.out, 4));  // the search's steps
    // The options it says repeat it, the pilot's choice among them, do.
    ASSERT_TRUE(
        std::regex_search(r.out, m,
                          std::regex("\nprobes: seed 42, 100000 probes \\([0-9.]+ effective\\) in "
                                     "[^,]*, exact below ([0-9]+) open cells \\(repeat "
                                     "with --seed 42 --probes 100000 --finish-at ([0-9]+)\\)\n$")))
        << r.out;
    EXPECT_EQ(m[1].str(), m[2].str());
    // (The pilot's candidates, as the manual names them.)
    EXPECT_TRUE(m[1] == "24" || m[1] == "30" || m[1] == "36" || m[1] == "42") << m[1];
    const RunResult repeated =
        estimate({"--seed", "42", "--probes", "100000", "--finish-at", m[2].str(), empty.path()});
    EXPECT_EQ(line_of(repeated.out, 1), line_of(r.out, 1));
    EXPECT_EQ(line_of(repeated.out, 4), line_of(r.out, 4));
}

// A board with one completion deep in a large tree: plain probes reach
// none, and it says so instead of an estimate of 0.
TEST(BoardEstimate, NoCompletionReachedIsSaid) {
    const RunResult r =
        estimate({"--probes", "2000", "--seed", "1", "--finish-at", "0", "--engine", "plain",
                  std::string(SUDOKU_BENCH_BOARDS_DIR) + "/hard_unique.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(r.out, 1),
              "completions: rare: no probe reached one in 2000 probes (not a count of zero)")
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
    std::string seconds;            // count_results plan's estimate: "SECONDS COUNT"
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
    // (plan's ninth and tenth fields, each ended by NUL; the folder holds
    // no split, status 13.)
    const RunResult read =
        sudoku_test::run_program(COUNT_RESULTS_PATH, {"plan", dir.path().string()});
    EXPECT_EQ(read.status, 13) << read.err << sudoku_test::read_file(record);
    std::vector<std::string> fields;
    std::istringstream in(read.out);
    for (std::string field; std::getline(in, field, '\0');) {
        fields.push_back(field);
    }
    ASSERT_GE(fields.size(), 10u) << read.out;
    const std::string estimate_fields = fields[8] + " " + fields[9] + "\n";
    EXPECT_TRUE(std::regex_match(estimate_fields, std::regex(row.seconds)))
        << estimate_fields << sudoku_test::read_file(record);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardEstimateBrief,
    ::testing::Values(
        BriefCase{"Exact",
                  {"--seconds", "60"},  // (the engine's attempt: half of it, ended once it counted)
                  data("fanout_nine.txt"),
                  "4984 solutions \\(exact: counted here in [0-9.]+ (ms|s)\\)\n",
                  "[01] 4984\n"},
        BriefCase{"OneSolution",
                  {"--seconds", "60"},
                  data("complete.txt"),
                  "1 solution \\(exact: counted here in (under 1 ms|[0-9.]+ s)\\)\n",
                  "[01] 1\n"},
        BriefCase{"Estimated",
                  {"--probes", "4000", "--seed", "1", "--slots", "4"},
                  "",
                  "about [0-9.]+e\\+2[12] solutions \\(95 %: [0-9.]+e\\+2[12] to "
                  "[0-9.]+e\\+2[12]\\); (more than|about) [0-9.]+ (ms|s|minutes) by the band "
                  "engine on ([0-9]+ threads|one thread), about [0-9.e+]+ years by the plain "
                  "search on 4 slots\n",
                  // (the engine's time by its half second's attempt, on the 4 slots)
                  "[0-9]+ -\n"},
        BriefCase{"EstimatedPlain",
                  {"--probes", "4000", "--seed", "1", "--slots", "4", "--engine", "plain"},
                  "",
                  "about [0-9.]+e\\+2[12] solutions \\(95 %: [0-9.]+e\\+2[12] to "
                  "[0-9.]+e\\+2[12]\\); about [0-9.e+]+ years on 4 slots\n",
                  "1000000000000 -\n"},
        BriefCase{"NoneReached",
                  {"--probes", "2000", "--seed", "1", "--finish-at", "0", "--slots", "2",
                   "--engine", "plain"},
                  std::string(SUDOKU_BENCH_BOARDS_DIR) + "/hard_unique.txt",
                  "rare: no solution reached in 2000 probes; about [0-9.]+ (s|minutes) on 2 "
                  "slots\n",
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
        RefusedCase{"UnknownEngine",
                    {"--engine", "fast", "b"},
                    1,
                    "board_estimate: --engine: band or plain, not fast\n"},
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
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nprobes: seed [0-9]+, 64 probes \\([0-9.]+ effective\\) in ")))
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
        const RunResult r = estimate(
            {"--probes", probes, "--seed", "4", "--finish-at", "24", "--engine", "plain", board});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex("^completions: about [0-9.]+( million)? \\(too few probes for an "
                              "interval\\)\n")))
            << r.out;
        EXPECT_EQ(r.out.find("95 %"), std::string::npos) << r.out;
        const RunResult brief = estimate({"--probes", probes, "--seed", "4", "--finish-at", "24",
                                          "--engine", "plain", "--brief", board});
        EXPECT_NE(brief.out.find("(too few probes for an interval)"), std::string::npos)
            << brief.out;
    }
    const RunResult one = estimate(
        {"--probes", "1", "--seed", "3", "--finish-at", "0", "--engine", "plain", minute_long});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(std::regex_search(
        one.out, std::regex("\nsearch steps: about [0-9]+ \\(one probe: no interval\\)\n")))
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
