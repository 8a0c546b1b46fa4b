// Both programs end to end: exact standard output and standard error, and
// exit statuses, for good and bad board files and argument counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

using sudoku_test::TempFile;

namespace {

using sudoku_test::RunResult;

// When `stdout_path` is null the output is read back from the `out` field of the result; given a
// path, the program writes there instead, and tests then check only the status and standard error.
RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const char* stdout_path = nullptr) {
    return sudoku_test::run_program(binary, args, {.stdout_path = stdout_path});
}

std::string example_path(const char* name) {
    return sudoku_test::example_file(name).string();
}

std::string data_path(const char* name) {
    return sudoku_test::data_file(name).string();
}

// 946 solutions are too few for a progress line, so the line end that opens the total line leaves
// a second empty line after "Solving...".
std::string example_output() {
    return sudoku_test::EXAMPLE_LISTING + "Solving...\n\n" + "\n946 solutions found.\n";
}

// The progress lines of an output, in order, with their counts and rates;
// the rest of the output with every progress line taken out.
struct Progress {
    // `counts[i]` and `rates[i]` come from the same line, so both vectors have the same length.
    std::vector<long long> counts;
    std::vector<double> rates;
    std::string rest;
};

// Walks the matches from left to right and copies the text between them into `rest`. For
// "A\r100000 solutions found (2.0 sols/s)B" it gives counts {100000}, rates {2.0} and rest "AB".
Progress split_progress(const std::string& out) {
    // The pattern takes more than well-formed rates: a line with a negative or nan rate is still
    // recognised, so the bad rate reaches expect_plausible_rates instead of staying hidden in
    // `rest`. Being static, the expression is compiled once.
    static const std::regex line(
        "\r([0-9]+) solutions found \\((-?[0-9]+\\.[0-9]|-?inf|-?nan) sols/s\\)");
    Progress progress;
    // `from` marks the end of the last match, which is the start of the text not yet copied.
    std::string::const_iterator from = out.begin();
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        progress.rest.append(from, (*it)[0].first);
        progress.counts.push_back(std::stoll((*it)[1].str()));
        progress.rates.push_back(std::strtod((*it)[2].str().c_str(), nullptr));
        from = (*it)[0].second;
    }
    // The tail after the last match; without any match this is the whole output.
    progress.rest.append(from, out.end());
    return progress;
}

// A run and its wall time as seen from outside.
struct TimedRun {
    RunResult result;
    double seconds;
};

// The time includes starting the program and collecting its output, so it is an upper bound for
// the time the search itself took. A steady clock keeps changes of the system time out of it.
TimedRun run_timed(const std::string& binary, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    RunResult result = run(binary, args);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    return {std::move(result), taken.count()};
}

// A rate is solutions per second of the search: count / rate is the time
// the search had taken at that line, which is more than nothing and no more
// than the whole run took.
void expect_plausible_rates(const Progress& progress, double run_seconds) {
    // An ASSERT leaves only this function, and the calling test goes on with its other checks.
    // This one guards the indexing of both vectors below.
    ASSERT_EQ(progress.rates.size(), progress.counts.size());
    for (std::size_t i = 0; i < progress.rates.size(); ++i) {
        const double rate = progress.rates[i];
        // Must come before the division. It also stops nan, which compares false with everything,
        // and a rate computed as seconds per solution, which would be so small that it prints as
        // 0.0.
        ASSERT_GT(rate, 0.0) << "line " << i;
        const double seconds = static_cast<double>(progress.counts[i]) / rate;
        // The one percent of slack allows for the rate being rounded to one decimal. 100000
        // solutions at 50000.0 per second mean 2 s of search, so the run must have taken at least
        // about 1.98 s.
        EXPECT_LE(seconds, run_seconds * 1.01) << "line " << i << ", rate " << rate;
    }
    // Starts at the second line, so a single progress line has nothing to compare. A line of
    // 100000 at 50000.0 (2 s) followed by 200000 at 110000.0 (1.82 s) would fail.
    for (std::size_t i = 1; i < progress.rates.size(); ++i) {
        // The time so far never goes back.
        EXPECT_GE(static_cast<double>(progress.counts[i]) / progress.rates[i],
                  static_cast<double>(progress.counts[i - 1]) / progress.rates[i - 1] * 0.99);
    }
}

struct ProgramCase {
    const char* name;
    const char* binary;
};
SUDOKU_TEST_CASE_NAME(ProgramCase)

const auto PROGRAMS = ::testing::Values(ProgramCase{"Serial", SERIAL_SOLVER_PATH},
                                        ProgramCase{"Parallel", PARALLEL_SOLVER_PATH});

// Test names of a program crossed with a table of named cases.
const auto program_and_case = [](const auto& info) {
    // Gives names such as "Serial_NoArgument". GoogleTest wants the names within a suite to be
    // unique, and the pair is unique as long as the case names in its table are.
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
};

// Each test of this fixture runs once per program, so an expectation put here has to hold for the
// serial and the parallel one alike.
class Program : public ::testing::TestWithParam<ProgramCase> {
protected:
    std::string binary() const { return GetParam().binary; }
};

TEST_P(Program, ExampleBoardOutputIsExact) {
    const RunResult r = run(binary(), {example_path("example.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, example_output());
    EXPECT_EQ(r.err, "");
}

// On Linux each write to /dev/full fails for lack of space. The search itself succeeds, so the
// status is the only sign that the output was lost.
TEST_P(Program, OutputThatCannotBeWrittenIsNoSuccess) {
    const RunResult r = run(binary(), {example_path("example.txt")}, "/dev/full");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "");
}

TEST_P(Program, CompleteBoardCountsOneWithThePluralText) {
    const RunResult r = run(binary(), {data_path("complete.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Solving...\n\n\n1 solutions found.\n")) << r.out;
}

// A board that loads but has no completion is a normal result, with status 0, not an error.
TEST_P(Program, BoardWithoutCompletionCountsZero) {
    const RunResult r = run(binary(), {data_path("dead_end.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Solving...\n\n\n0 solutions found.\n")) << r.out;
}

TEST_P(Program, OneProgressLineThenTheTotalOnTheNextLine) {
    const TimedRun timed = run_timed(binary(), {example_path("progress.txt")});
    const RunResult& r = timed.result;
    EXPECT_EQ(r.status, 0);
    const Progress progress = split_progress(r.out);
    EXPECT_EQ(progress.counts, std::vector<long long>{100000});
    expect_plausible_rates(progress, timed.seconds);
    // With the progress line taken out, the text is the same as that of a run too short to print
    // one.
    EXPECT_TRUE(progress.rest.ends_with("Solving...\n\n\n134256 solutions found.\n"))
        << progress.rest;
    // The progress line stands between the empty line and the total line.
    EXPECT_NE(r.out.find("Solving...\n\n\r100000 solutions found ("), std::string::npos);
    // The line end that opens the total line is what closes the progress line, which has none of
    // its own.
    EXPECT_NE(r.out.find(" sols/s)\n134256 solutions found.\n"), std::string::npos);
}

TEST_P(Program, EveryMultipleOfOneHundredThousandOnceInOrder) {
    const TimedRun timed = run_timed(binary(), {data_path("many_solutions.txt")});
    const RunResult& r = timed.result;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Progress progress = split_progress(r.out);
    // 351000 solutions pass three multiples of 100000. Comparing the whole vector catches a
    // missing, doubled or swapped line, which matters most when several threads report.
    EXPECT_EQ(progress.counts, (std::vector<long long>{100000, 200000, 300000}));
    expect_plausible_rates(progress, timed.seconds);
    EXPECT_TRUE(progress.rest.ends_with("Solving...\n\n\n351000 solutions found.\n"))
        << progress.rest;
}

INSTANTIATE_TEST_SUITE_P(Both, Program, PROGRAMS, sudoku_test::case_name);

// --- Argument counts --------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};
SUDOKU_TEST_CASE_NAME(UsageCase)

class ProgramUsage : public ::testing::TestWithParam<std::tuple<ProgramCase, UsageCase>> {};

TEST_P(ProgramUsage, WrongArgumentCountPrintsUsage) {
    const std::string binary = std::get<0>(GetParam()).binary;
    const RunResult r = run(binary, std::get<1>(GetParam()).args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message repeats the path the program was started with, so the expected text is built
    // from `binary`.
    EXPECT_EQ(r.err, "Usage: " + binary + " board_file\n");
}

INSTANTIATE_TEST_SUITE_P(Both, ProgramUsage,
                         ::testing::Combine(PROGRAMS, ::testing::Values(UsageCase{"NoArgument", {}},
                                                                        UsageCase{"TwoArguments",
                                                                                  {"a", "b"}})),
                         program_and_case);

// --- Board files that are rejected, or read as decimal values ----------------

struct FileCase {
    const char* name;
    // A function rather than a string, so the large inputs are built only when their test runs.
    std::string (*contents)();  // the file's bytes; unused when `path` is set
    int status;
    const char* path = nullptr;  // a path to run on as it is
};
SUDOKU_TEST_CASE_NAME(FileCase)

std::string solved_with_first(const char* first) {
    // The complete board with its first value (a 5) replaced.
    const std::string solved = sudoku_test::read_file(sudoku_test::data_file("complete.txt"));
    // Swaps exactly one character, so "10" makes the file one byte longer. "3" repeats a clue
    // because the rest of a complete first row already holds a 3.
    return first + solved.substr(1);
}

std::string binary_bytes() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so each run of 256 steps yields all byte values once, the same on every run.
        // The first byte is 7, a control character that is neither blank nor digit, so reading
        // fails at the first value.
        bytes += static_cast<char>((i * 131 + 7) % 256);
    }
    return bytes;
}

std::string example_text() {
    return sudoku_test::read_file(sudoku_test::example_file("example.txt"));
}

class ProgramFile : public ::testing::TestWithParam<std::tuple<ProgramCase, FileCase>> {};

// A rejected file prints nothing on either stream; the status tells why.
TEST_P(ProgramFile, EndsWithItsStatus) {
    const FileCase& c = std::get<1>(GetParam());
    std::optional<TempFile> file;
    if (c.path == nullptr) {
        file.emplace(c.contents());
    }
    // `c.path` is turned into a string only when no file was made, so a null path is never
    // converted.
    const RunResult r = run(std::get<0>(GetParam()).binary, {file ? file->path() : c.path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    // A case with status 0 must hold the example board, since its output is compared with that of
    // the example.
    EXPECT_EQ(r.out, c.status == 0 ? example_output() : "");
}

// Status 2 stands for a path that cannot be read, 3 for too few values, 4 for a bad value and 5
// for a repeated clue. Junk behind the last value of the example changes nothing, because loading
// ends with that value.
INSTANTIATE_TEST_SUITE_P(
    Both, ProgramFile,
    ::testing::
        Combine(
            PROGRAMS,
            ::testing::Values(
                FileCase{"Empty", [] { return std::string(); }, 3},
                FileCase{"NoFinalLineEnd",
                         [] {
                             // Without the line end, reading the last value runs into the end of
                             // the file, which the loader counts as too few values although all 81
                             // are there.
                             const std::string solved =
                                 sudoku_test::read_file(sudoku_test::data_file("complete.txt"));
                             return solved.substr(0, solved.size() - 1);
                         },
                         3},
                FileCase{"ValueOutOfRange", [] { return solved_with_first("10"); }, 4},
                FileCase{"NotANumber", [] { return solved_with_first("x"); }, 4},
                FileCase{"RepeatedClue", [] { return solved_with_first("3"); }, 5},
                FileCase{"Missing", nullptr, 2, "/nonexistent/board.txt"},
                FileCase{"Directory", nullptr, 2, "/"},
                FileCase{"DevNull", nullptr, 3, "/dev/null"},
                FileCase{"BinaryBytes", binary_bytes, 4},
                FileCase{
                    "NulBytesBetweenValues",
                    [] {
                        std::string text = example_text();
                        // A NUL byte is not white space to a decimal read: the first value is
                        // still read, and the next read stops at the NUL as a bad value.
                        std::replace(text.begin(), text.end(), ' ', '\0');
                        return text;
                    },
                    4},
                FileCase{"HundredThousandDigits", [] { return std::string(100000, '7') + "\n"; },
                         4},
                FileCase{"OneMebibyteOfBlanks", [] { return std::string(1 << 20, ' '); }, 3},
                FileCase{"ExampleThenOneMebibyteOfJunk",
                         [] { return example_text() + binary_bytes() + std::string(1 << 20, 'z'); },
                         0})),
    program_and_case);

// --- The two programs side by side -------------------------------------------

struct BoardCase {
    const char* name;
    const char* path;
};
SUDOKU_TEST_CASE_NAME(BoardCase)

class Programs : public ::testing::TestWithParam<BoardCase> {};

// The two programs print the same bytes but for the rates in progress lines.
TEST_P(Programs, ParallelOutputMatchesSerialOutput) {
    const RunResult serial = run(SERIAL_SOLVER_PATH, {GetParam().path});
    const RunResult parallel = run(PARALLEL_SOLVER_PATH, {GetParam().path});
    // Without the status checks, two programs that both failed and printed nothing would count as
    // matching.
    EXPECT_EQ(serial.status, 0);
    EXPECT_EQ(parallel.status, 0);
    const Progress s = split_progress(serial.out);
    const Progress p = split_progress(parallel.out);
    EXPECT_EQ(s.counts, p.counts);
    EXPECT_EQ(s.rest, p.rest);
}

// The boards cover the ways the parallel search can split at the first open cell: one, seven, nine
// or no passing values, and a value that completes the board at once.
INSTANTIATE_TEST_SUITE_P(
    Boards, Programs,
    ::testing::Values(BoardCase{"Example", SUDOKU_EXAMPLES_DIR "/example.txt"},
                      BoardCase{"OneProgressLine", SUDOKU_EXAMPLES_DIR "/progress.txt"},
                      BoardCase{"OneValueFirst", SUDOKU_TEST_DATA_DIR "/fanout_one.txt"},
                      BoardCase{"SevenValuesFirst", SUDOKU_TEST_DATA_DIR "/fanout_seven.txt"},
                      BoardCase{"NineValuesFirst", SUDOKU_TEST_DATA_DIR "/fanout_nine.txt"},
                      BoardCase{"NoValueFirst", SUDOKU_TEST_DATA_DIR "/fanout_none.txt"},
                      BoardCase{"SingleOpenCell", SUDOKU_TEST_DATA_DIR "/single_open.txt"}),
    sudoku_test::case_name);

}  // namespace
