// batch_solver end to end: serial_solver's count for every board, as a file
// and in both line forms; bad boards among good ones; the line rules; the
// options and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch_boards.h"
#include "state_version.h"
#include "test_support.h"

using sudoku_test::RunResult;
using sudoku_test::TempDir;
using sudoku_test::TempFile;

namespace {

RunResult batch(const std::vector<std::string>& args, const char* stdin_path = nullptr,
                const char* stdout_path = nullptr) {
    return sudoku_test::run_program(BATCH_SOLVER_PATH, args,
                                    {.stdout_path = stdout_path, .stdin_path = stdin_path});
}

RunResult batch_text(const std::string& input, const std::vector<std::string>& args = {}) {
    const TempFile in(input);
    return batch(args, in.path().c_str());
}

// Text joined in order (a literal in front of a temporary string draws a
// false -Wrestrict from GCC 12).
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

const std::string COMPLETE = SUDOKU_TEST_DATA_DIR "/complete.txt";
const std::string EXAMPLE = SUDOKU_EXAMPLES_DIR "/example.txt";

// Every board in tests/data and examples: the same count as serial_solver,
// from the file, from a named line, an unnamed line and a compact line, all
// in one run that reads its standard input.
TEST(BatchSolver, CountsEveryShippedBoardAsSerialSolverDoes) {
    const std::vector<std::filesystem::path> boards =
        sudoku_test::boards_in({SUDOKU_TEST_DATA_DIR, SUDOKU_EXAMPLES_DIR});
    ASSERT_GE(boards.size(), 10U);
    std::vector<std::string> files;
    std::string lines;
    std::string want_files;
    std::string want_lines;
    int line_number = 0;
    for (const std::filesystem::path& board : boards) {
        const std::string count = sudoku_test::serial_count(board);
        ASSERT_FALSE(count.empty()) << board;
        const std::vector<int> values = sudoku_test::board_values(board);
        const std::string name = board.stem().string();
        files.push_back(board.string());
        want_files += board.string() + "\t" + count + "\n";
        lines += name + " " + sudoku_test::values_line(values) + "\n";
        lines += sudoku_test::values_line(values) + "\n";
        lines += sudoku_test::compact_line(values) + "\n";
        line_number += 3;
        want_lines += name + "\t" + count + "\n";
        want_lines += std::to_string(line_number - 1) + "\t" + count + "\n";
        want_lines += std::to_string(line_number) + "\t" + count + "\n";
    }
    RunResult r = batch(files);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want_files);
    EXPECT_EQ(r.err, "");
    // Lines read one thread at a time by default, and on every CPU asked.
    for (const std::vector<std::string>& threads :
         {std::vector<std::string>{}, std::vector<std::string>{"--threads", "0"}}) {
        r = batch_text(lines, threads);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want_lines);
        EXPECT_EQ(r.err, "");
    }
}

// A bad board is reported with serial_solver's status for it, and the
// boards after it are still counted.
TEST(BatchSolver, BadBoardsAmongGoodOnesAreReportedAndTheRestCounted) {
    const std::string complete = sudoku_test::values_line(sudoku_test::board_values(COMPLETE));
    const std::string dots(80, '.');
    const std::string input =
        join({complete, "\n", "1 2 3\n", "10", complete.substr(1), "\n", "1 1", complete.substr(3),
              "\n", complete, " 0\n", "x", dots, "\n", complete, "\n"});
    const RunResult r = batch_text(input);
    EXPECT_EQ(r.status, 12);
    // One word that is not a number is a name, here without values.
    EXPECT_EQ(r.out, join({"1\t1\n2\tFAILED status 3\n3\tFAILED status 4\n4\tFAILED status 5\n"
                           "5\tFAILED status 4\nx",
                           dots, "\tFAILED status 3\n7\t1\n"}));

    const TempDir tmp;
    const RunResult files = batch({"/nonexistent/board.txt", tmp.path().string(), COMPLETE});
    EXPECT_EQ(files.status, 12);
    EXPECT_EQ(files.out, "/nonexistent/board.txt\tFAILED status 2\n" + tmp.path().string() +
                             "\tFAILED status 2\n" + COMPLETE + "\t1\n");
}

struct LineCase {
    const char* name;
    std::string input;
    std::string out;
    std::vector<std::string> args = {};
};
SUDOKU_TEST_CASE_NAME(LineCase)

class BatchSolverLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(BatchSolverLines, AreReadByTheirRules) {
    const RunResult r = batch_text(GetParam().input, GetParam().args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
}

const std::string COMPLETE_LINE =
    sudoku_test::values_line(sudoku_test::board_values(SUDOKU_TEST_DATA_DIR "/complete.txt"));
const std::string COMPLETE_COMPACT =
    sudoku_test::compact_line(sudoku_test::board_values(SUDOKU_TEST_DATA_DIR "/complete.txt"));

INSTANTIATE_TEST_SUITE_P(
    Input, BatchSolverLines,
    ::testing::Values(
        LineCase{"CarriageReturnsIgnored",
                 join({"a ", COMPLETE_LINE, "\r\n", COMPLETE_COMPACT, "\r\n"}), "a\t1\n2\t1\n"},
        LineCase{"BlankLinesSkippedButNumbered",
                 join({"\n", COMPLETE_LINE, "\n\n \t\n", COMPLETE_LINE, "\n"}), "2\t1\n5\t1\n"},
        LineCase{"LastLineWithoutLineEnd", join({COMPLETE_LINE, "\n", COMPLETE_COMPACT}),
                 "1\t1\n2\t1\n"},
        LineCase{"ZeroAndDotAreBothEmpty",
                 join({"0", COMPLETE_COMPACT.substr(1), "\n.", COMPLETE_COMPACT.substr(1), "\n"}),
                 "1\t1\n2\t1\n"},
        LineCase{"NoLineAtAll", "", ""},
        // --group: a task's group of the planner's groups, lines numbered
        // as in the whole input; blank lines before a group start none.
        LineCase{"GroupTakesOnlyItsOwnLines",
                 join({"\n\na ", COMPLETE_LINE, "\n\nb ", COMPLETE_LINE, "\n", COMPLETE_COMPACT,
                       "\n\n \n\nc ", COMPLETE_LINE, "\n"}),
                 "b\t1\n6\t1\n",
                 {"--group", "1"}},
        LineCase{"GroupZeroAfterLeadingBlankLines",
                 join({"\n\na ", COMPLETE_LINE, "\n\nb ", COMPLETE_LINE, "\n"}),
                 "a\t1\n",
                 {"--group", "0"}},
        LineCase{
            "GroupPastTheLastIsEmpty", join({"a ", COMPLETE_LINE, "\n"}), "", {"--group", "1"}}),
    sudoku_test::case_name);

TEST(BatchSolver, TagAndResultsFile) {
    const TempDir tmp;
    const std::string results = (tmp.path() / "results.tsv").string();
    { std::ofstream(results) << "earlier\tline\n"; }
    const TempFile in(COMPLETE_LINE + "\n" + COMPLETE_COMPACT + "\n");
    const RunResult r = batch({"--tag=abc", "--results", results, "-"}, in.path().c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t1\tabc\n2\t1\tabc\n");
    EXPECT_EQ(sudoku_test::read_file(results), "earlier\tline\n1\t1\tabc\n2\t1\tabc\n");
}

// A queue as count_results writes it: the header with the offset of the
// first group, then the groups, each ending with a blank line.
std::string queue_text(const std::string& groups) {
    return join({"sudoku-queue 1 00000000000000000036\n", groups});
}

// Input and output that fail: the status, the message, what was written.
// "QUEUE" in the arguments is a queue of one group of one board.
struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    const char* stdin_path;
    const char* stdout_path;
    int status;
    std::string err;
    std::string out;
};
SUDOKU_TEST_CASE_NAME(FaultCase)

class BatchSolverFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BatchSolverFaults, EndWithTheirStatusAndMessage) {
    const TempFile queue(queue_text(COMPLETE_LINE + "\n\n"));
    std::vector<std::string> args = GetParam().args;
    std::replace(args.begin(), args.end(), std::string("QUEUE"), queue.path());
    const RunResult r = batch(args, GetParam().stdin_path, GetParam().stdout_path);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(r.out, GetParam().out);
}

const std::string FULL = "No space left on device\n";
INSTANTIATE_TEST_SUITE_P(
    InputAndOutput, BatchSolverFaults,
    ::testing::Values(
        FaultCase{"StandardOutputFull",
                  {COMPLETE},
                  nullptr,
                  "/dev/full",
                  7,
                  "batch_solver: standard output cannot be written: " + FULL,
                  ""},
        // Only a regular file takes results: a device (or a FIFO, or a link)
        // at the path is refused before any board is counted.
        FaultCase{"ResultsFileADevice",
                  {"--results", "/dev/full", COMPLETE},
                  nullptr,
                  nullptr,
                  7,
                  "batch_solver: /dev/full: cannot be written: a character device is there\n",
                  ""},
        FaultCase{"ResultsFileThatCannotBeOpened",
                  {"--results", "/nonexistent/r", COMPLETE},
                  nullptr,
                  nullptr,
                  7,
                  "batch_solver: /nonexistent/r: cannot be written: No such file or directory\n",
                  ""},
        FaultCase{"QueueGroupsToAFullOutput",
                  {"--queue", "QUEUE"},
                  nullptr,
                  "/dev/full",
                  7,
                  "batch_solver: standard output cannot be written: " + FULL,
                  ""},
        FaultCase{"HelpToAFullOutput",
                  {"--help"},
                  nullptr,
                  "/dev/full",
                  7,
                  "batch_solver: standard output cannot be written: " + FULL,
                  ""},
        // A folder as standard input: reading it fails (EISDIR).
        FaultCase{"StandardInputThatCannotBeRead",
                  {"-"},
                  "/",
                  nullptr,
                  12,
                  "batch_solver: standard input cannot be read\n",
                  ""}),
    sudoku_test::case_name);

// Jobs that share a queue: each counts its own standard input first, then
// takes groups until none is left. Every group goes to exactly one job,
// counted right, and a job that comes late finds nothing left.
TEST(BatchSolver, JobsSharingAQueueCountEachGroupOnce) {
    const std::string example = sudoku_test::values_line(sudoku_test::board_values(EXAMPLE));
    std::string groups;
    std::map<std::string, std::string> want;
    for (int g = 1; g <= 60; ++g) {
        for (int line = 1; line <= 1 + g % 3; ++line) {
            const std::string name = join({"g", std::to_string(g), "-", std::to_string(line)});
            groups += join({name, " ", COMPLETE_LINE, "\n"});
            want.emplace(name, "1");
        }
        if (g % 20 == 0) {
            const std::string name = join({"ex", std::to_string(g)});
            groups += join({name, " ", example, "\n"});
            want.emplace(name, "946");
        }
        groups += "\n";
    }
    const TempDir tmp;
    const std::string queue = (tmp.path() / "queue").string();
    { std::ofstream(queue) << queue_text(groups); }
    constexpr int JOBS = 3;
    std::vector<RunResult> runs(JOBS);
    std::vector<std::unique_ptr<TempFile>> inputs;
    std::vector<std::thread> jobs;
    for (int j = 0; j < JOBS; ++j) {
        inputs.push_back(
            std::make_unique<TempFile>(join({"own", std::to_string(j), " ", COMPLETE_LINE, "\n"})));
    }
    for (int j = 0; j < JOBS; ++j) {
        jobs.emplace_back([&, j] {
            runs[j] = batch({"--queue", queue, "--tag", "t"}, inputs[j]->path().c_str());
        });
    }
    for (std::thread& job : jobs) {
        job.join();
    }
    std::map<std::string, std::string> got;
    for (int j = 0; j < JOBS; ++j) {
        EXPECT_EQ(runs[j].status, 0) << runs[j].err;
        EXPECT_TRUE(runs[j].out.starts_with(join({"own", std::to_string(j), "\t1\tt\n"})))
            << runs[j].out;
        std::istringstream lines(runs[j].out);
        std::string name;
        std::string count;
        std::string tag;
        std::getline(lines, name);  // its own line
        while (std::getline(lines, name, '\t') && std::getline(lines, count, '\t') &&
               std::getline(lines, tag)) {
            EXPECT_TRUE(got.emplace(name, count).second) << name << " counted twice";
            EXPECT_EQ(tag, "t");
        }
    }
    EXPECT_EQ(got, want);
    const std::string taken = sudoku_test::read_file(queue);
    const std::string size = std::to_string(taken.size());
    EXPECT_EQ(taken.substr(0, 36),
              join({"sudoku-queue 1 ", std::string(20 - size.size(), '0'), size, "\n"}));
    const RunResult late = batch({"--queue", queue, COMPLETE});
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_EQ(late.out, COMPLETE + "\t1\n");
}

struct QueueCase {
    const char* name;
    std::string contents;  // none: no such file
    std::string message;
};
SUDOKU_TEST_CASE_NAME(QueueCase)

class BatchSolverBadQueue : public ::testing::TestWithParam<QueueCase> {};

// A queue that cannot be used ends the run with status 2 and says why; what
// came before it is still counted.
TEST_P(BatchSolverBadQueue, EndsWithStatusTwo) {
    const TempDir tmp;
    const std::string queue = (tmp.path() / "queue").string();
    if (!GetParam().contents.empty()) {
        std::ofstream(queue) << GetParam().contents;
    }
    const RunResult r = batch({"--queue", queue, COMPLETE});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, COMPLETE + "\t1\n");
    EXPECT_EQ(r.err, join({"batch_solver: ", queue, ": ", GetParam().message, "\n"}));
}

INSTANTIATE_TEST_SUITE_P(
    Queues, BatchSolverBadQueue,
    ::testing::Values(QueueCase{"Missing", "", "cannot be opened: No such file or directory"},
                      QueueCase{"NotAQueue", "part-1.txt 1 2 3\n\n", "is not a queue of groups"},
                      QueueCase{"OffsetPastTheEnd", "sudoku-queue 1 00000000000000009999\nx\n\n",
                                "is not a queue of groups"},
                      QueueCase{"OffsetIntoTheHeader", "sudoku-queue 1 00000000000000000005\nx\n\n",
                                "is not a queue of groups"}),
    sudoku_test::case_name);

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;
};
SUDOKU_TEST_CASE_NAME(UsageCase)

class BatchSolverUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BatchSolverUsage, EndsWithItsStatusAndMessage) {
    const RunResult r = batch(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(r.out, GetParam().out);
}

const std::string BATCH_USAGE =
    "Usage: batch_solver [--tag TEXT] [--with-check] [--host NAME] [--results FILE]\n"
    "                    [--queue QUEUE] [--group G] [--engine band|plain]\n"
    "                    [--threads N] [--memory MIB] [--stats] [--progress]\n"
    "                    [FILE...]\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BatchSolverUsage,
    ::testing::Values(
        UsageCase{"UnknownOption",
                  {"--width", COMPLETE},
                  1,
                  "batch_solver: unknown option --width\n" + BATCH_USAGE,
                  ""},
        UsageCase{"GroupNotANumber",
                  {"--group", "-1", COMPLETE},
                  1,
                  "batch_solver: --group: '-1' is not a number from 0 to 9223372036854775807\n" +
                      BATCH_USAGE,
                  ""},
        // The name its messages carry, for a script that runs it.
        UsageCase{
            "AsTheScript",
            {"--as", "count-with-parallel", "--threads", "257", COMPLETE},
            1,
            "count-with-parallel: --threads: '257' is not a number from 0 to 256\n" + BATCH_USAGE,
            ""},
        UsageCase{
            "TagWithATab",
            {"--tag", "a\tb", COMPLETE},
            1,
            "batch_solver: --tag: a tab or a line end would break the result lines\n" + BATCH_USAGE,
            ""},
        UsageCase{
            "TagWithALineEnd",
            {"--tag=a\n", COMPLETE},
            1,
            "batch_solver: --tag: a tab or a line end would break the result lines\n" + BATCH_USAGE,
            ""},
        UsageCase{"TagWithoutValue",
                  {COMPLETE, "--tag"},
                  1,
                  "batch_solver: --tag needs a value\n" + BATCH_USAGE,
                  ""},
        // After "--" everything is a board file, "-x" too.
        UsageCase{"DoubleDashEndsTheOptions", {"--", "-x"}, 12, "", "-x\tFAILED status 2\n"},
        // A unique abbreviation of a long option is that option.
        UsageCase{"Abbreviation", {"--ta", "t", COMPLETE}, 0, "", COMPLETE + "\t1\tt\n"},
        UsageCase{
            "OptionAfterTheOperands", {COMPLETE, "--tag", "t"}, 0, "", COMPLETE + "\t1\tt\n"}),
    sudoku_test::case_name);

// The check that --with-check adds, as documented: 64-bit FNV-1a over
// "NAME V1 ... V81", in 16 lowercase hexadecimal digits.
std::string documented_check(const std::string& name, const std::string& values) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name + " " + values) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The run folder's result line: NAME, the count, the tag (the split's id),
// the check of the board as read (whatever its layout), the host; a board
// that could not be read has the check "-".
TEST(BatchSolver, CheckAndHostFields) {
    std::string values;  // the complete board's values, one blank between
    for (const char c : COMPLETE_COMPACT) {
        values += values.empty() ? std::string(1, c) : std::string(" ") + c;
    }
    std::string tabbed = values;
    std::replace(tabbed.begin(), tabbed.end(), ' ', '\t');
    const TempFile in("p1\t" + tabbed + "\np2  " + values + "\t\np3 1 2 3\n");
    const RunResult r =
        batch({"--tag", "id", "--with-check", "--host", "node-7"}, in.path().c_str());
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_EQ(r.out, "p1\t1\tid\t" + documented_check("p1", values) + "\tnode-7\n" + "p2\t1\tid\t" +
                         documented_check("p2", values) + "\tnode-7\n" +
                         "p3\tFAILED status 3\tid\t-\tnode-7\n");
    const RunResult plain = batch({"--with-check"}, in.path().c_str());
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')),
              "p1\t1\t" + documented_check("p1", values));
    for (const std::string host : {"a\tb", "a\nb", ""}) {
        const RunResult refused = batch({"--host", host, COMPLETE});
        EXPECT_EQ(refused.status, 1) << host;
        EXPECT_EQ(refused.err,
                  "batch_solver: --host: an empty name, a tab or a line end would "
                  "break the result lines\n" +
                      BATCH_USAGE);
        EXPECT_EQ(refused.out, "");
    }
    // The longest host's name a result line carries, and one byte more.
    const std::string longest(255, 'h');
    const RunResult longest_host = batch({"--host", longest, COMPLETE});
    EXPECT_EQ(longest_host.status, 0) << longest_host.err;
    EXPECT_EQ(longest_host.out, COMPLETE + "\t1\t" + longest + "\n");
    const RunResult too_long = batch({"--host", longest + "h", COMPLETE});
    EXPECT_EQ(too_long.status, 1);
    EXPECT_TRUE(
        too_long.err.starts_with("batch_solver: --host: a host's name of at most 255 bytes\n"))
        << too_long.err;
}

// A NUL byte in a line, in the name or among the values, makes it no
// board line: FAILED status 4 by its number, the check '-', and no NUL in
// any result line; the lines after it are counted.
TEST(BatchSolver, ALineWithANulByteIsNoBoardLine) {
    const std::string nul(1, '\0');
    std::string values = COMPLETE_LINE;
    ASSERT_EQ(values[1], ' ');
    values[1] = '\0';
    const TempFile in(
        join({"na", nul, "me ", COMPLETE_LINE, "\n", values, "\n", "last ", COMPLETE_LINE, "\n"}));
    const RunResult r = batch({"--with-check", "--host", "h"}, in.path().c_str());
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    const std::string last = r.out.substr(r.out.rfind("last\t"));
    EXPECT_EQ(r.out, "1\tFAILED status 4\t-\th\n2\tFAILED status 4\t-\th\n" + last);
    EXPECT_TRUE(last.starts_with("last\t1\t")) << r.out;
}

// A part line that names the engine's layout ("@band:V:L"): counted in
// that layout, to the same count, its check covering the "@band" word as the line
// reads; one of another version of the engine's states, or no such word that
// is one, is refused (FAILED status 8), never counted another way.
TEST(BatchSolver, PartLinesWithTheEnginesSpec) {
    const std::vector<std::int32_t> cells =
        sudoku_test::board_values(SUDOKU_TEST_DATA_DIR "/fanout_seven.txt");
    std::string values;
    for (const std::int32_t v : cells) {
        if (!values.empty()) {
            values += ' ';
        }
        values += std::to_string(v);
    }
    // (Names and specs built by appending: g++ 12 sees a false overlap in
    // "literal" + std::string.)
    const auto name_of = [](int layout) { return std::string("l").append(std::to_string(layout)); };
    const std::string version = std::to_string(sudoku::counting::BAND_STATE_VERSION);
    const auto spec_of = [&](int layout) {
        return std::string(" @band:").append(version).append(":").append(std::to_string(layout));
    };
    std::string input;
    for (int layout = 0; layout < 12; ++layout) {
        input += name_of(layout) + spec_of(layout) + " " + values + "\n";
    }
    // The versions before and after this one's.
    const std::string before = std::to_string(sudoku::counting::BAND_STATE_VERSION - 1);
    const std::string after = std::to_string(sudoku::counting::BAND_STATE_VERSION + 1);
    input += "older @band:" + before + ":0 " + values + "\nnewer @band:" + after + ":0 " + values +
             "\nbad @band:" + version + ":12 " + values + "\nodd @plain " + values + "\n";
    const TempFile in(input);
    for (const std::vector<std::string>& engine :
         {std::vector<std::string>{}, std::vector<std::string>{"--engine", "plain"}}) {
        std::vector<std::string> args = {"--with-check"};
        args.insert(args.end(), engine.begin(), engine.end());
        const RunResult r = batch(args, in.path().c_str());
        EXPECT_EQ(r.status, 12) << r.err;
        std::string want;
        for (int layout = 0; layout < 12; ++layout) {
            want += name_of(layout) + "\t4330\t" +
                    documented_check(name_of(layout) + spec_of(layout), values) + "\n";
        }
        want +=
            "older\tFAILED status 8\t-\nnewer\tFAILED status 8\t-\nbad\tFAILED status "
            "8\t-\nodd\tFAILED "
            "status 8\t-\n";
        EXPECT_EQ(r.out, want);
    }
}

// A seeded board of `per_band` clues in each band, from a grid relabelled
// and cells kept at random: a first band of many states (the engine fills
// the band of most clues first, and none has more) and a count that the
// engine makes in a blink.
std::string seeded_board(std::uint64_t seed, int per_band) {
    static const char* const GRID =
        "534678912672195348198342567859761423426853791713924856"
        "961537284287419635345286179";
    std::mt19937_64 random(seed);
    std::vector<int> names = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(names.begin(), names.end(), random);
    std::vector<int> values(81, 0);
    for (int band = 0; band < 3; ++band) {
        std::vector<int> cells(27);
        for (int i = 0; i < 27; ++i) {
            cells[static_cast<std::size_t>(i)] = band * 27 + i;
        }
        std::shuffle(cells.begin(), cells.end(), random);
        for (int k = 0; k < per_band; ++k) {
            const auto cell = static_cast<std::size_t>(cells[static_cast<std::size_t>(k)]);
            values[cell] = names[static_cast<std::size_t>(GRID[cell] - '1')];
        }
    }
    std::string text;
    for (std::size_t i = 0; i < 81; ++i) {
        text += std::to_string(values[i]) + (i % 9 == 8 ? "\n" : " ");
    }
    return text;
}

// The counts of batch_solver's result lines added up; a FAILED line fails.
std::int64_t sum_of_results(const std::string& out) {
    std::int64_t sum = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::string count = line.substr(line.find('\t') + 1);
        EXPECT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos)
            << line;
        sum += std::stoll(count);
    }
    return sum;
}

// Seeded boards cut by board_splitter --engine band into 1, 2, 7 and 64
// shards of the first band's states, each line "@band:V:L:s/S" in order:
// batch_solver's counts of the shards' lines add up to its count of the
// board whole (one shard is the board by cells, at depth 0).
TEST(BatchSolver, TheShardsOfABoardAddUpToItsCount) {
    const TempDir tmp;
    const std::string version = std::to_string(sudoku::counting::BAND_STATE_VERSION);
    for (const std::uint64_t seed : {11U, 12U, 14U}) {
        const TempFile board(seeded_board(seed, 7));
        const RunResult whole = batch({board.path()});
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::int64_t count = std::stoll(whole.out.substr(whole.out.find('\t') + 1));
        for (const int shards : {1, 2, 7, 64}) {
            const std::filesystem::path dir =
                tmp.path() / join({"s", std::to_string(seed), "-", std::to_string(shards)});
            const RunResult cut = sudoku_test::run_program(
                BOARD_SPLITTER_PATH, {"--engine", "band", "--stream", "--parts",
                                      std::to_string(shards), board.path(), dir.string()});
            ASSERT_EQ(cut.status, 0) << cut.err;
            const std::string lines = sudoku_test::read_file(dir / "parts.lines");
            const std::string record = sudoku_test::read_file(dir / "split.record");
            if (shards == 1) {
                EXPECT_TRUE(record.starts_with("sudoku-split 3\n")) << record;
                EXPECT_EQ(lines.find('@'), std::string::npos) << lines;
            } else {
                ASSERT_TRUE(record.starts_with("sudoku-split 4\n")) << cut.out << record;
                EXPECT_NE(
                    record.find(join({"\nstates ", version, "\nshards ", std::to_string(shards),
                                      "\ndepth 0\nparts ", std::to_string(shards), "\n"})),
                    std::string::npos)
                    << record;
                std::istringstream each(lines);
                std::string line;
                for (int shard = 0; std::getline(each, line); ++shard) {
                    const std::string spec = join({"@band:", version, ":"});
                    const std::size_t at = line.find(' ') + 1;
                    ASSERT_EQ(line.substr(at, spec.size()), spec) << line;
                    const std::string rest = line.substr(at + spec.size());
                    EXPECT_EQ(rest.substr(rest.find(':') + 1, rest.find(' ') - rest.find(':') - 1),
                              join({std::to_string(shard), "/", std::to_string(shards)}))
                        << line;
                }
            }
            const RunResult counted = batch({}, (dir / "parts.lines").c_str());
            ASSERT_EQ(counted.status, 0) << counted.err;
            EXPECT_EQ(sum_of_results(counted.out), count)
                << shards << " shards of seed " << seed << ":\n"
                << counted.out;
        }
    }
}

// A shard is counted only as the shard of the states of this version: of
// another version (before or after) it is refused, and so it is by the
// plain search, which has no states, by name (FAILED status 8, no count).
TEST(BatchSolver, AShardOfAnotherVersionOrToThePlainSearchIsRefused) {
    const TempFile board(seeded_board(11, 7));
    std::string values = sudoku_test::read_file(board.path());
    std::replace(values.begin(), values.end(), '\n', ' ');
    values.pop_back();
    const int v = sudoku::counting::BAND_STATE_VERSION;
    const std::string input = join({"older @band:", std::to_string(v - 1), ":0:1/7 ", values,
                                    "\nnewer @band:", std::to_string(v + 1), ":0:1/7 ", values,
                                    "\nthis @band:", std::to_string(v), ":0:1/7 ", values, "\n"});
    RunResult r = batch_text(input);
    EXPECT_EQ(r.status, 12) << r.err;
    const std::string refused = "older\tFAILED status 8\nnewer\tFAILED status 8\n";
    ASSERT_TRUE(r.out.starts_with(refused)) << r.out;
    EXPECT_TRUE(r.out.substr(refused.size()).starts_with("this\t")) << r.out;
    EXPECT_EQ(r.out.find("FAILED", refused.size()), std::string::npos) << r.out;
    r = batch_text(input, {"--engine", "plain"});
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_EQ(r.out, refused + "this\tFAILED status 8\n");
    EXPECT_NE(r.err.find("batch_solver: this: shard 1 of 7 of the band engine's states"),
              std::string::npos)
        << r.err;
}

// A line longer than 64 KiB is refused by its number (FAILED status 4),
// read past without being held, and the lines after it are counted; a
// line of exactly 64 KiB is read as any other.
TEST(BatchSolver, ALineLongerThan64KiBIsRefusedByItsNumber) {
    const std::string longest = COMPLETE_LINE + std::string(65536 - COMPLETE_LINE.size(), ' ');
    const TempFile in(longest + "\n" + longest + " \n" + "named " + std::string(200000, 'x') +
                      "\n" + COMPLETE_LINE + "\n");
    const RunResult r = batch({}, in.path().c_str());
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_EQ(r.out, "1\t1\n2\tFAILED status 4\n3\tFAILED status 4\n4\t1\n");
}

TEST(BatchSolver, HelpGoesToStandardOutput) {
    const RunResult r = batch({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(BATCH_USAGE)) << r.out;
    EXPECT_NE(r.out.find("12 some board could not be counted"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
