// Both programs end to end: exact standard output and standard error, and
// exit statuses, for good and bad board files and argument counts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

using sudoku_test::TempFile;

namespace {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs `binary` with argv[0] = binary and the given arguments, standard
// output and standard error captured separately, standard input empty.
RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const char* stdout_path = nullptr) {
    const TempFile out_file("");
    const TempFile err_file("");
    std::vector<std::string> argv_storage{binary};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out =
            open(stdout_path ? stdout_path : out_file.path().c_str(), O_WRONLY | O_TRUNC);
        const int err = open(err_file.path().c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int wait_status = 0;
    if (child < 0 || waitpid(child, &wait_status, 0) != child) {
        return result;
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = sudoku_test::read_file(out_file.path());
    result.err = sudoku_test::read_file(err_file.path());
    return result;
}

std::string example_path(const char* name) {
    return sudoku_test::example_file(name).string();
}

std::string data_path(const char* name) {
    return sudoku_test::data_file(name).string();
}

// The progress lines of an output, in order, as their counts; the rest of
// the output with every progress line taken out.
struct Progress {
    std::vector<long long> counts;
    std::string rest;
};

Progress split_progress(const std::string& out) {
    static const std::regex line(
        "\r([0-9]+) solutions found \\((-?[0-9]+\\.[0-9]|-?inf|-?nan) sols/s\\)");
    Progress progress;
    std::string::const_iterator from = out.begin();
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        progress.rest.append(from, (*it)[0].first);
        progress.counts.push_back(std::stoll((*it)[1].str()));
        from = (*it)[0].second;
    }
    progress.rest.append(from, out.end());
    return progress;
}

class Program : public ::testing::TestWithParam<const char*> {
protected:
    std::string binary() const { return GetParam(); }
};

TEST_P(Program, ExampleBoardOutputIsExact) {
    const RunResult r = run(binary(), {example_path("example.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, sudoku_test::kExampleListing + "Solving...\n\n" + "\n946 solutions found.\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(Program, WrongArgumentCountPrintsUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        const RunResult r = run(binary(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Usage: " + binary() + " board_file\n");
    }
}

struct BadFile {
    const char* name;
    std::string contents;
    int status;
};

TEST_P(Program, BadBoardFilesEndSilentlyWithTheirStatus) {
    const std::string solved = sudoku_test::read_file(sudoku_test::data_file("complete.txt"));
    // The complete board with its first value (a 5) replaced.
    const auto with_first = [&solved](const char* first) {
        std::string contents(first);
        contents.append(solved, 1, std::string::npos);
        return contents;
    };
    const std::vector<BadFile> cases{
        {"empty", "", 3},
        {"no final line end", solved.substr(0, solved.size() - 1), 3},
        {"value out of range", with_first("10"), 4},
        {"not a number", with_first("x"), 4},
        {"repeated clue", with_first("3"), 5},
    };
    for (const BadFile& c : cases) {
        const TempFile file(c.contents);
        const RunResult r = run(binary(), {file.path()});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
    for (const std::string path : {"/nonexistent/board.txt", "/"}) {
        const RunResult r = run(binary(), {path});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.out + r.err, "") << path;
    }
}

TEST_P(Program, HostileFilesEndWithTheirStatusOrLoadAsDecimalReadsThem) {
    const std::string example = sudoku_test::read_file(sudoku_test::example_file("example.txt"));
    std::string binary_bytes;
    for (int i = 0; i < 4096; ++i) {
        binary_bytes += static_cast<char>((i * 131 + 7) % 256);
    }
    std::string nul_separated = example;
    for (char& c : nul_separated) {
        c = c == ' ' ? '\0' : c;
    }
    const std::vector<BadFile> cases{
        {"binary bytes", binary_bytes, 4},
        {"NUL bytes between values", nul_separated, 4},
        {"100000 digits", std::string(100000, '7') + "\n", 4},
        {"1 MiB of blanks", std::string(1 << 20, ' '), 3},
        {"example and 1 MiB of junk", example + binary_bytes + std::string(1 << 20, 'z'), 0},
    };
    for (const BadFile& c : cases) {
        const TempFile file(c.contents);
        const RunResult r = run(binary(), {file.path()});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        if (c.status == 0) {
            EXPECT_EQ(r.out,
                      sudoku_test::kExampleListing + "Solving...\n\n" + "\n946 solutions found.\n");
        } else {
            EXPECT_EQ(r.out, "") << c.name;
        }
    }
    const RunResult dev_null = run(binary(), {"/dev/null"});
    EXPECT_EQ(dev_null.status, 3);
    EXPECT_EQ(dev_null.out + dev_null.err, "");
}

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

TEST_P(Program, BoardWithoutCompletionCountsZero) {
    const RunResult r = run(binary(), {data_path("dead_end.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Solving...\n\n\n0 solutions found.\n")) << r.out;
}

TEST_P(Program, OneProgressLineThenTheTotalOnTheNextLine) {
    const RunResult r = run(binary(), {example_path("progress.txt")});
    EXPECT_EQ(r.status, 0);
    const Progress progress = split_progress(r.out);
    EXPECT_EQ(progress.counts, std::vector<long long>{100000});
    EXPECT_TRUE(progress.rest.ends_with("Solving...\n\n\n134256 solutions found.\n"))
        << progress.rest;
    // The progress line stands between the empty line and the total line.
    EXPECT_NE(r.out.find("Solving...\n\n\r100000 solutions found ("), std::string::npos);
    EXPECT_NE(r.out.find(" sols/s)\n134256 solutions found.\n"), std::string::npos);
}

TEST_P(Program, EveryMultipleOfOneHundredThousandOnceInOrder) {
    const RunResult r = run(binary(), {data_path("many_solutions.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Progress progress = split_progress(r.out);
    EXPECT_EQ(progress.counts, (std::vector<long long>{100000, 200000, 300000}));
    EXPECT_TRUE(progress.rest.ends_with("Solving...\n\n\n351000 solutions found.\n"))
        << progress.rest;
}

INSTANTIATE_TEST_SUITE_P(Both, Program, ::testing::Values(SERIAL_SOLVER_PATH, PARALLEL_SOLVER_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Serial" : "Parallel");
                         });

// The two programs print the same bytes but for the rates in progress lines.
TEST(Programs, ParallelOutputMatchesSerialOutput) {
    for (const std::string& board :
         {example_path("example.txt"), example_path("progress.txt"), data_path("fanout_one.txt"),
          data_path("fanout_seven.txt"), data_path("fanout_nine.txt"), data_path("fanout_none.txt"),
          data_path("single_open.txt")}) {
        const RunResult serial = run(SERIAL_SOLVER_PATH, {board});
        const RunResult parallel = run(PARALLEL_SOLVER_PATH, {board});
        EXPECT_EQ(serial.status, 0) << board;
        EXPECT_EQ(parallel.status, 0) << board;
        const Progress s = split_progress(serial.out);
        const Progress p = split_progress(parallel.out);
        EXPECT_EQ(s.counts, p.counts) << board;
        EXPECT_EQ(s.rest, p.rest) << board;
    }
}

}  // namespace
