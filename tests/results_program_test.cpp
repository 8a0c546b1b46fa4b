// count_results end to end, as the counting scripts run it: its command
// line, each of its statuses, and what each action prints over a run folder
// made by board_splitter and batch_solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

using sudoku_test::RunResult;
using sudoku_test::TempDir;
using sudoku_test::TempFile;

namespace {

namespace fs = std::filesystem;

const std::string EXAMPLE = SUDOKU_EXAMPLES_DIR "/example.txt";

RunResult results(const std::vector<std::string>& args, const char* stdin_path = nullptr,
                  const char* stdout_path = nullptr) {
    return sudoku_test::run_program(COUNT_RESULTS_PATH, args,
                                    {.stdout_path = stdout_path, .stdin_path = stdin_path});
}

// A run folder: the example split into 8 parts (stream form), and the
// results of its first `counted` parts as a job writes them, on HOST.
class RunFolder {
public:
    explicit RunFolder(int counted, const std::string& host = "h1") {
        const RunResult split = sudoku_test::run_program(
            BOARD_SPLITTER_PATH, {"--stream", "--depth", "2", EXAMPLE, parts().string()});
        EXPECT_EQ(split.status, 0) << split.err;
        const std::string record = sudoku_test::read_file(parts() / "split.record");
        id_ = record.substr(record.find("sha256 ") + 7, 64);
        std::ifstream in(parts() / "parts.lines");
        std::string lines;
        std::string line;
        for (int i = 0; i < counted && std::getline(in, line); ++i) {
            lines += line + "\n";
        }
        const TempFile input(lines);
        fs::create_directories(dir() / "results");
        const std::string out = (dir() / "results" / "run.tsv").string();
        std::ofstream{out};  // (the output file must exist)
        const RunResult batch = sudoku_test::run_program(
            BATCH_SOLVER_PATH, {"--tag", id_, "--with-check", "--host", host},
            {.stdout_path = out.c_str(), .stdin_path = input.path().c_str()});
        EXPECT_EQ(batch.status, 0) << batch.err;
    }
    fs::path dir() const { return tmp_.path(); }
    fs::path parts() const { return tmp_.path() / "parts"; }
    const std::string& id() const { return id_; }

private:
    TempDir tmp_;
    std::string id_;
};

const std::string USAGE_START = "Usage: count_results [--as NAME] sum DIR\n";

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    std::string why;  // the reason, on the line before the usage
};
SUDOKU_TEST_CASE_NAME(LineCase)

class CountResultsUsage : public ::testing::TestWithParam<LineCase> {};

// Every command line it refuses: status 1, its reason and the usage on
// standard error, nothing on standard output.
TEST_P(CountResultsUsage, IsRefusedWithTheUsage) {
    const RunResult r = results(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("count_results: " + GetParam().why + "\n" + USAGE_START))
        << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CountResultsUsage,
    ::testing::Values(
        LineCase{"Nothing", {}, "an action and DIR are needed"},
        LineCase{"NoFolder", {"sum"}, "an action and DIR are needed"},
        LineCase{"TwoFolders", {"sum", "a", "b"}, "one action and one DIR only"},
        LineCase{"UnknownAction", {"total", "DIR"}, "unknown action total"},
        LineCase{"UnknownOption", {"--width", "3", "sum", "DIR"}, "unknown option --width"},
        LineCase{"SlotsOfZero",
                 {"--slots", "0", "pending", "DIR"},
                 "--slots: '0' is not a number from 1 to 1000000000"},
        LineCase{"SlotsAboveTheBound",
                 {"--slots", "1000000001", "pending", "DIR"},
                 "--slots: '1000000001' is not a number from 1 to 1000000000"},
        LineCase{"SlotsNotANumber",
                 {"--slots", "2x", "pending", "DIR"},
                 "--slots: '2x' is not a number from 1 to 1000000000"},
        LineCase{
            "QueueWithoutSlots", {"--queue", "Q", "pending", "DIR"}, "--queue goes with --slots"},
        LineCase{"SlotsAndGroups",
                 {"--slots", "2", "--groups", "3", "pending", "DIR"},
                 "--slots, --per-job and --groups: one of them"},
        LineCase{"PerJobAndGroups",
                 {"--per-job", "2", "--groups", "3", "pending", "DIR"},
                 "--slots, --per-job and --groups: one of them"},
        LineCase{"GroupsOfZero",
                 {"--groups", "0", "pending", "DIR"},
                 "--groups: '0' is not a number from 1 to 1000000000"},
        LineCase{"SlotsForASum",
                 {"--slots", "2", "sum", "DIR"},
                 "--slots, --per-job, --groups and --sizes go with pending"},
        LineCase{"SizesForAStatus",
                 {"--sizes", "S", "status", "DIR"},
                 "--slots, --per-job, --groups and --sizes go with pending"},
        LineCase{"DropWithoutAHost", {"drop", "DIR"}, "--host HOST goes with drop, which needs it"},
        LineCase{"AHostForASum",
                 {"--host", "h", "sum", "DIR"},
                 "--host HOST goes with drop, which needs it"},
        LineCase{"AHostWithATab",
                 {"--host", "a\tb", "drop", "DIR"},
                 "--host: a host's name holds no tab or line end"},
        LineCase{"SampleWithoutVerifyPick",
                 {"--sample", "3", "sum", "DIR"},
                 "--sample N goes with verify-pick, which needs it"},
        LineCase{"MissingValue", {"sum", "DIR", "--seed"}, "--seed needs a value"}),
    sudoku_test::case_name);

TEST(CountResults, HelpGoesToStandardOutput) {
    const RunResult r = results({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(USAGE_START)) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(CountResults, SumStatusAndPendingOverARunFolder) {
    const RunFolder whole(8);
    RunResult r = results({"--as", "me", "sum", whole.dir().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_EQ(r.err, "");
    r = results({"status", whole.dir().string()});
    EXPECT_EQ(r.out, "8 0 0\n");

    const RunFolder half(5);
    r = results({"--as", "me", "sum", half.dir().string()});
    EXPECT_EQ(r.status, 17);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "me: 3 of 8 parts without a count:\n  part-6.txt (no result)\n"
              "  part-7.txt (no result)\n  part-8.txt (no result)\n");
    r = results({"status", half.dir().string()});
    EXPECT_EQ(r.out, "5 0 3\n");
    // pending: the lines of the parts without a count, and their sizes.
    const fs::path sizes = half.dir() / "sizes";
    r = results({"--sizes", sizes.string(), "pending", half.dir().string()},
                (half.parts() / "parts.lines").c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
        names.push_back(r.out.substr(at, r.out.find(' ', at) - at));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"part-6.txt", "part-7.txt", "part-8.txt"}));
    EXPECT_EQ(sudoku_test::read_file(sizes), "3 0 8 0\n");
}

// id: what the scripts ask instead of reading the record themselves.
TEST(CountResults, IdOfTheSplitItsVersionOrNothing) {
    const RunFolder folder(0);
    RunResult r = results({"id", folder.dir().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, folder.id() + "\n");
    const fs::path record = folder.parts() / "split.record";
    const std::string text = sudoku_test::read_file(record);
    std::ofstream(record, std::ios::trunc) << "sudoku-split 1" << text.substr(text.find('\n'));
    r = results({"id", folder.dir().string()});
    EXPECT_EQ(r.status, 15);
    EXPECT_EQ(r.out, "1\n");
    std::ofstream(record, std::ios::trunc) << text.substr(0, text.size() - 4);
    r = results({"id", folder.dir().string()});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.out, "");
    fs::remove(record);
    r = results({"id", folder.dir().string()});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.out + r.err, "");
}

// layout: where the scripts find the split and put the results, each path
// ended by NUL (a folder's name may hold a line end): the split that
// board_splitter made, its stream, the results file the tally reads, and
// where the estimate goes (board_estimate's test writes and reads it).
TEST(CountResults, LayoutNamesTheFilesTheProgramsShare) {
    const RunFolder folder(3);
    for (const fs::path& dir : {folder.dir(), folder.dir() / "a\nb"}) {
        const RunResult r = results({"layout", dir.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> fields;
        for (std::size_t start = 0, end = 0; (end = r.out.find('\0', start)) != std::string::npos;
             start = end + 1) {
            fields.push_back(r.out.substr(start, end - start));
        }
        ASSERT_EQ(fields.size(), 6u) << r.out;
        EXPECT_EQ(r.out.back(), '\0');
        EXPECT_EQ(fields[0], (dir / "parts").string());
        EXPECT_EQ(fields[4], (dir / "dropped").string());
        EXPECT_EQ(fields[5], (dir / "estimate").string());
        if (dir == folder.dir()) {
            EXPECT_TRUE(fs::is_regular_file(fs::path(fields[0]) / "split.record"));
            EXPECT_EQ(sudoku_test::read_file(fields[1]),
                      sudoku_test::read_file(folder.parts() / "parts.lines"));
            EXPECT_TRUE(fs::is_regular_file(fs::path(fields[2]) / ("run" + fields[3])));
            EXPECT_EQ(results({"status", dir.string()}).out, "3 0 5\n");
        }
    }
}

// The statuses of a folder it cannot use, and of output it cannot write.
TEST(CountResults, FoldersAndOutputItCannotUse) {
    const TempDir empty;
    RunResult r = results({"--as", "me", "status", empty.path().string()});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.err, "me: " + (empty.path() / "parts" / "split.record").string() +
                         ": no whole record of a split\n");

    const RunFolder claims(8);
    const std::string record = sudoku_test::read_file(claims.parts() / "split.record");
    for (const auto& [parts, why] : std::vector<std::pair<std::string, std::string>>{
             {"900000000000", "claims 900000000000 parts, more than a split has (1000000000)"},
             {"9", "its board and depth do not make its 9 parts"}}) {
        std::string edited = record;
        edited.replace(edited.find("parts 8"), 7, "parts " + parts);
        std::ofstream(claims.parts() / "split.record", std::ios::trunc) << edited;
        r = results({"--as", "me", "status", claims.dir().string()});
        EXPECT_EQ(r.status, 13) << parts;
        EXPECT_EQ(r.err, "me: " + (claims.parts() / "split.record").string() + ": " + why + "\n");
    }

    const RunFolder folder(8);
    fs::remove_all(folder.dir() / "results");
    std::ofstream(folder.dir() / "results") << "not a folder\n";
    r = results({"--as", "me", "sum", folder.dir().string()});
    EXPECT_EQ(r.status, 16) << r.err;
    EXPECT_TRUE(r.err.starts_with("me: " + (folder.dir() / "results").string() + ": ")) << r.err;

    const RunFolder whole(8);
    r = results({"--as", "me", "sum", whole.dir().string()}, nullptr, "/dev/full");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "me: cannot write the total\n");
    r = results({"--as", "me", "status", whole.dir().string()}, nullptr, "/dev/full");
    EXPECT_EQ(r.status, 7);
}

// pending's input and output: part lines that cannot be read (16); the
// queue, the part lines or the sizes that cannot be written (7).
TEST(CountResults, PendingInputAndOutputItCannotUse) {
    const RunFolder folder(5);
    const std::string dir = folder.dir().string();
    const std::string lines = (folder.parts() / "parts.lines").string();
    struct Case {
        std::vector<std::string> options;
        const char* input;
        int status;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "/", 16, "me: cannot read the part lines\n"},
             {{"--sizes", "/dev/full"},
              lines.c_str(),
              7,
              "me: /dev/full: cannot write: a character device is there\n"},
             {{"--slots", "1", "--queue", "/nonexistent/queue"},
              lines.c_str(),
              7,
              "me: /nonexistent/queue: cannot write: No such file or directory\n"},
             {{"--slots", "1", "--queue", "/dev/full"},
              lines.c_str(),
              7,
              "me: /dev/full: cannot write: a character device is there\n"},
         }) {
        std::vector<std::string> args = {"--as", "me"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"pending", dir});
        const RunResult r = results(args, c.input);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// Of many parts without a count, the first twenty are named, then how many
// more there are.
TEST(CountResults, ManyPartsWithoutACountAreNamedAndCounted) {
    const TempDir tmp;
    const fs::path parts = tmp.path() / "parts";
    const RunResult split = sudoku_test::run_program(
        BOARD_SPLITTER_PATH, {"--stream", "--parts", "30", EXAMPLE, parts.string()});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::string record = sudoku_test::read_file(parts / "split.record");
    const int total = std::stoi(record.substr(record.find("\nparts ") + 7));
    ASSERT_GT(total, 21);
    const RunResult r = results({"--as", "me", "sum", tmp.path().string()});
    EXPECT_EQ(r.status, 17);
    EXPECT_TRUE(r.err.starts_with("me: " + std::to_string(total) + " of " + std::to_string(total) +
                                  " parts without a count:\n"))
        << r.err;
    EXPECT_TRUE(
        r.err.ends_with(" (no result)\n  ... and " + std::to_string(total - 20) + " more\n"))
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
}

// verify: recounted result lines, as batch_solver writes them (all five
// fields), against the counts that stand: how many were compared, or the
// parts that differ and no total (17).
TEST(CountResults, VerifyComparesRecountsWithTheStoredCounts) {
    const RunFolder folder(8);
    const fs::path stored = folder.dir() / "results" / "run.tsv";
    RunResult r = results({"--as", "me", "verify", folder.dir().string()}, stored.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "8\n");
    std::string lines = sudoku_test::read_file(stored);
    const std::size_t count = lines.find('\t') + 1;
    lines.replace(count, lines.find('\t', count) - count, "999");
    const TempFile lied(lines);
    r = results({"--as", "me", "verify", folder.dir().string()}, lied.path().c_str());
    EXPECT_EQ(r.status, 17);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("me: part-1.txt: counted "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" on h1, recounted 999 here\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("me: 1 of 8 parts recounted here differ: no total\n"), std::string::npos)
        << r.err;
}

// drop: the lines of one host leave the results (kept in dropped/), so
// that its parts have no count; the other hosts' lines stay.
TEST(CountResults, DropMovesOneHostsLines) {
    const RunFolder folder(8, "liar");
    const std::string lines = sudoku_test::read_file(folder.dir() / "results" / "run.tsv");
    RunResult r = results({"--host", "other", "drop", folder.dir().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
    r = results({"--host", "liar", "drop", folder.dir().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "8\n");
    EXPECT_EQ(sudoku_test::read_file(folder.dir() / "results" / "run.tsv"), "");
    EXPECT_EQ(sudoku_test::read_file(folder.dir() / "dropped" / "run.tsv"), lines);
    EXPECT_EQ(results({"status", folder.dir().string()}).out, "0 0 8\n");
}

}  // namespace
