// count_results end to end, as the counting scripts run it: its command
// line, plan and finish over run folders made by board_splitter and
// batch_solver, each of their statuses, and drop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "state_version.h"
#include "test_support.h"

using sudoku_test::RunResult;
using sudoku_test::TempDir;
using sudoku_test::TempFile;

namespace {

// "@band:V:" of the band engine's states as this build counts them.
const std::string BAND_AT = "@band:" + std::to_string(sudoku::counting::BAND_STATE_VERSION) + ":";

namespace fs = std::filesystem;

const std::string EXAMPLE = SUDOKU_EXAMPLES_DIR "/example.txt";

RunResult results(const std::vector<std::string>& args, const char* stdout_path = nullptr) {
    return sudoku_test::run_program(COUNT_RESULTS_PATH, args, {.stdout_path = stdout_path});
}

// plan's fields, split at their NULs.
std::vector<std::string> fields_of(const std::string& out) {
    std::vector<std::string> fields;
    for (std::size_t start = 0, end = 0; (end = out.find('\0', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(out.substr(start, end - start));
    }
    return fields;
}

// The fields of plan's answer that hold the tally: counted, failed, missing.
std::string figures(const std::vector<std::string>& fields) {
    return fields.size() < 13 ? "no figures" : fields[10] + " " + fields[11] + " " + fields[12];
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
        fs::create_directories(dir() / "logs");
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
    // A file of the split with `from` replaced by `to` in its text.
    void edit(const char* file, const std::string& from, const std::string& to) const {
        std::string text = sudoku_test::read_file(parts() / file);
        ASSERT_NE(text.find(from), std::string::npos) << file << ": " << from;
        text.replace(text.find(from), from.size(), to);
        std::ofstream(parts() / file, std::ios::trunc) << text;
    }

private:
    TempDir tmp_;
    std::string id_;
};

const std::string USAGE_START = "Usage: count_results [--as NAME] plan DIR";

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    std::string why;  // the words of the reason, on the line before the usage
};
SUDOKU_TEST_CASE_NAME(LineCase)

class CountResultsUsage : public ::testing::TestWithParam<LineCase> {};

// Every command line it refuses: status 1, its reason and the usage on
// standard error, nothing on standard output.
TEST_P(CountResultsUsage, IsRefusedWithTheUsage) {
    const RunResult r = results(GetParam().args);
    EXPECT_EQ(r.status, 1);
    const std::string first_line = r.err.substr(0, r.err.find('\n'));
    EXPECT_TRUE(first_line.starts_with("count_results: ")) << r.err;
    EXPECT_NE(first_line.find(GetParam().why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n" + USAGE_START), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CountResultsUsage,
    ::testing::Values(
        LineCase{"Nothing", {}, "an action and DIR are needed"},
        LineCase{"NoFolder", {"plan"}, "an action and DIR are needed"},
        LineCase{"TwoFolders", {"plan", "a", "b"}, "one action and one DIR only"},
        LineCase{"UnknownAction", {"sum", "DIR"}, "unknown action sum"},
        LineCase{"UnknownOption", {"--width", "3", "plan", "DIR"}, "unknown option --width"},
        LineCase{"MissingValue", {"plan", "DIR", "--board"}, "--board needs a value"},
        LineCase{"SlotsOfZero", {"--slots", "0", "plan", "DIR"}, "--slots: '0'"},
        LineCase{"SlotsAboveTheBound", {"--slots", "1000000001", "plan", "DIR"}, "from 1 to"},
        LineCase{"SlotsNotANumber", {"--slots", "2x", "plan", "DIR"}, "not a number"},
        LineCase{"SeedNegative", {"--seed", "-1", "finish", "DIR", "--id", "x"}, "--seed"},
        LineCase{"QueueWithoutSlots",
                 {"--board", "B", "--queue", "Q", "plan", "DIR"},
                 "--queue goes with --slots"},
        LineCase{"SlotsAndPerJob",
                 {"--board", "B", "--slots", "2", "--per-job", "3", "plan", "DIR"},
                 "one of them"},
        LineCase{"BoardAndTally", {"--board", "B", "--tally", "plan", "DIR"}, "one of them"},
        LineCase{"OutWithoutABoard", {"--out", "F", "plan", "DIR"}, "need --board"},
        LineCase{"FinishWithoutItsId", {"finish", "DIR"}, "finish needs --id"},
        LineCase{"VerifyWithoutARecount",
                 {"--id", "x", "--verify", "3", "finish", "DIR"},
                 "--verify needs --recount"},
        LineCase{"AGroupingForFinish",
                 {"--id", "x", "--slots", "2", "finish", "DIR"},
                 "--slots does not go with finish"},
        LineCase{"DropWithoutAHost", {"drop", "DIR"}, "drop needs --host"},
        LineCase{"AHostForAPlan", {"--host", "h", "plan", "DIR"}, "--host does not go with plan"},
        LineCase{"AHostWithATab", {"--host", "a\tb", "drop", "DIR"}, "no tab or line end"},
        LineCase{"ACheckSeedWithoutCheckParts",
                 {"--board", "B", "--out", "F", "--check-seed", "1", "plan", "DIR"},
                 "--check-seed and --check-steps go with --check-parts"},
        LineCase{"CheckPartsWithoutOut",
                 {"--board", "B", "--check-parts", "2", "plan", "DIR"},
                 "--check-parts needs --out"},
        LineCase{"ByEstimateForAPlan",
                 {"--by-estimate", "plan", "DIR"},
                 "--by-estimate does not go with plan"},
        LineCase{"RunningAndStopped",
                 {"--running", "--stopped", "status", "DIR"},
                 "--running, --stopped and --queued: one of them"},
        LineCase{"ALineOfAPlan", {"--line", "plan", "DIR"}, "--line does not go with plan"},
        LineCase{"FinishRunWithoutItsId", {"finish-run", "DIR"}, "finish-run needs --id"},
        LineCase{"WaitWithoutItsJob", {"wait", "DIR"}, "wait needs --job"},
        LineCase{
            "EndRunWithoutItsSolver", {"--id", "x", "end-run", "DIR"}, "end-run needs --recount"},
        LineCase{
            "AJobThatIsNoNumber", {"--job", "12;x", "wait", "DIR"}, "--job: a Slurm job's number"}),
    sudoku_test::case_name);

TEST(CountResults, HelpGoesToStandardOutput) {
    const RunResult r = results({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(USAGE_START)) << r.out;
    EXPECT_NE(r.out.find("finish:"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// plan without --board: where the programs keep the run's files (each
// field ended by NUL: a folder's name may hold a line end), the record's
// version and the split's id, and no figures; nothing said. A folder
// without a whole record: the same layout, no id, status 13.
TEST(CountResultsPlan, TellsTheLayoutAndTheIdWithoutWalking) {
    const RunFolder folder(3);
    RunResult r = results({"plan", folder.dir().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> fields = fields_of(r.out);
    ASSERT_EQ(fields.size(), 18u) << r.out;
    EXPECT_EQ(fields[0], folder.parts().string());
    EXPECT_EQ(sudoku_test::read_file(fields[1]),
              sudoku_test::read_file(folder.parts() / "parts.lines"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(fields[2]) / ("run" + fields[3])));
    EXPECT_EQ(fields[4], (folder.dir() / "dropped").string());
    EXPECT_EQ(fields[5], (folder.dir() / "estimate").string());
    EXPECT_EQ(fields[6], "3");
    EXPECT_EQ(fields[7], folder.id());
    EXPECT_EQ(fields[8] + fields[9] + fields[10] + fields[13] + fields[14] + fields[15], "");
    EXPECT_EQ(fields[17], (folder.dir() / "checks").string());
    EXPECT_EQ(r.err, "");

    const TempDir empty;
    const fs::path odd = empty.path() / "a\nb";
    r = results({"plan", odd.string()});
    EXPECT_EQ(r.status, 13);
    fields = fields_of(r.out);
    ASSERT_EQ(fields.size(), 18u) << r.out;
    EXPECT_EQ(fields[0], (odd / "parts").string());
    EXPECT_EQ(fields[7], "");
    EXPECT_EQ(r.err, "");
}

// plan --board: the split checked against the board and walked; the
// figures of the stored results, and the part lines still to count in
// --out with their sizes. --tally: the figures over the record's own
// board.
TEST(CountResultsPlan, WritesThePartsStillToCount) {
    const RunFolder half(5);
    const fs::path out = half.dir() / "logs" / "jobs.input";
    const fs::path sizes = half.dir() / "logs" / "jobs.sizes";
    std::ofstream(out) << "an earlier run's lines\n";
    RunResult r = results({"--as", "me", "plan", half.dir().string(), "--board", EXAMPLE, "--out",
                           out.string(), "--sizes", sizes.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> fields = fields_of(r.out);
    EXPECT_EQ(figures(fields), "5 0 3");
    EXPECT_EQ(fields[13], "3");
    std::vector<std::string> names;
    const std::string lines = sudoku_test::read_file(out);
    for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
        names.push_back(lines.substr(at, lines.find(' ', at) - at));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"part-6.txt", "part-7.txt", "part-8.txt"}));
    EXPECT_EQ(sudoku_test::read_file(sizes), "3 0 8 0\n");
    r = results({"plan", half.dir().string(), "--tally"});
    EXPECT_EQ(figures(fields_of(r.out)), "5 0 3");

    // A failed part is named under --tally (the scripts' status line).
    std::ofstream(half.dir() / "results" / "run.tsv", std::ios::app)
        << "part-6.txt\t999\t" << half.id() << "\t0000000000000000\th2\n";
    r = results({"--as", "me", "plan", half.dir().string(), "--tally"});
    EXPECT_EQ(figures(fields_of(r.out)), "5 1 2");
    EXPECT_NE(r.err.find("me: failed: part-6.txt"), std::string::npos) << r.err;
}

// What plan refuses, each with its status and the words that name the
// fault; the layout fields come all the same when there is no split to
// count, so that a script learns where to make one.
TEST(CountResultsPlan, RefusesASplitThatIsNotTheBoards) {
    struct Case {
        const char* file;  // edited in the split
        std::string from, to;
        int status;
        std::string words;
    };
    const std::string other = (fs::path(SUDOKU_TEST_DATA_DIR) / "many_solutions.txt").string();
    for (const Case& c : std::vector<Case>{
             {"split.record", "parts 8", "parts 900000000000", 13, "more than a split has"},
             {"split.record", "parts 8", "parts 9", 14, "not the split of"},
             {"split.record", "depth 2", "depth 3", 14, "not the split of"},
             {"parts.tsv", "part-8.txt", "part-9.txt", 14, "not the manifest"},
             {"split.record", "sudoku-split 3", "sudoku-split 1", 15, "version 1"},
             {"split.record", "\nend", "\n", 13, "no whole record"},
         }) {
        const RunFolder folder(8);
        folder.edit(c.file, c.from, c.to);
        const RunResult r =
            results({"--as", "me", "plan", folder.dir().string(), "--board", EXAMPLE});
        EXPECT_EQ(r.status, c.status) << c.to;
        EXPECT_TRUE(r.err.starts_with("me: ")) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
    const RunFolder folder(8);
    RunResult r = results({"--as", "me", "plan", folder.dir().string(), "--board", other});
    EXPECT_EQ(r.status, 14);
    EXPECT_NE(r.err.find("another board than " + other), std::string::npos) << r.err;
    r = results({"--as", "me", "plan", folder.dir().string(), "--board", "/nonexistent"});
    EXPECT_GE(r.status, 2);
    EXPECT_LE(r.status, 5);
    EXPECT_NE(r.err.find("/nonexistent"), std::string::npos) << r.err;
}

// finish: the total of a whole count; the parts without a count named
// (the first twenty, then how many more); no total for a split whose
// record or manifest is not the one of the id plan gave.
TEST(CountResultsFinish, SumsOnlyTheSplitThatWasPlanned) {
    const RunFolder whole(8);
    RunResult r = results({"--as", "me", "finish", whole.dir().string(), "--id", whole.id()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_EQ(r.err, "");
    r = results({"--as", "me", "finish", whole.dir().string(), "--id", whole.id()}, "/dev/full");
    EXPECT_EQ(r.status, 7);
    EXPECT_NE(r.err.find("cannot write the total"), std::string::npos) << r.err;

    const RunFolder half(5);
    r = results({"--as", "me", "finish", half.dir().string(), "--id", half.id()});
    EXPECT_EQ(r.status, 17);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "me: 3 of 8 parts without a count:\n  part-6.txt (no result)\n"
              "  part-7.txt (no result)\n  part-8.txt (no result)\n");

    for (const auto& [file, from, to] :
         std::vector<std::tuple<const char*, std::string, std::string>>{
             {"parts.tsv", "\t", "\t\t"}, {"split.record", "depth 2", "depth 3"}}) {
        const RunFolder changed(8);
        changed.edit(file, from, to);
        r = results({"--as", "me", "finish", changed.dir().string(), "--id", changed.id()});
        EXPECT_EQ(r.status, 14) << file;
        EXPECT_NE(r.err.find("changed since"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    r = results({"--as", "me", "finish", whole.dir().string(), "--id", std::string(64, '0')});
    EXPECT_EQ(r.status, 14);

    const TempDir tmp;
    const RunResult split = sudoku_test::run_program(
        BOARD_SPLITTER_PATH,
        {"--stream", "--parts", "30", EXAMPLE, (tmp.path() / "parts").string()});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::string id = fields_of(results({"plan", tmp.path().string()}).out).at(7);
    const std::string record = sudoku_test::read_file(tmp.path() / "parts" / "split.record");
    const int total = std::stoi(record.substr(record.find("\nparts ") + 7));
    ASSERT_GT(total, 21);
    r = results({"--as", "me", "finish", tmp.path().string(), "--id", id});
    EXPECT_EQ(r.status, 17);
    EXPECT_TRUE(
        r.err.ends_with(" (no result)\n  ... and " + std::to_string(total - 20) + " more\n"))
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
}

// finish --verify: parts recounted by the batch_solver it is given (the
// least of them by its plain search too), their recounts compared with
// the counts that stand; a host that counted wrong is named and gives no
// total, and so does a recount that cannot be made.
TEST(CountResultsFinish, VerifiesBeforeTheTotal) {
    const RunFolder folder(8);
    // (In a cross build, through the emulator: count_results starts it.)
    const TempDir bin;
    const std::string recount =
        sudoku_test::program_for_spawn(BATCH_SOLVER_PATH, bin.path()).string();
    const std::vector<std::string> verify = {
        "--as", "me",     "finish", folder.dir().string(), "--id", folder.id(), "--verify",
        "3",    "--seed", "7",      "--recount",           recount};
    RunResult r = results(verify);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_NE(r.err.find("me: 3 parts counted again here, one of them with the plain search too "
                         "(seed 7)"),
              std::string::npos)
        << r.err;
    const std::string picked = sudoku_test::read_file(folder.dir() / "logs" / "verify.lines");
    EXPECT_EQ(std::count(picked.begin(), picked.end(), '\n'), 3) << picked;
    EXPECT_EQ(results(verify).err, r.err) << "the same seed, the same pick";

    // A lie in every stored count: the recounts name the part and its host.
    const fs::path stored = folder.dir() / "results" / "run.tsv";
    std::string lines = sudoku_test::read_file(stored);
    for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
        const std::size_t count = lines.find('\t', at) + 1;
        lines.replace(count, lines.find('\t', count) - count, "999");
    }
    std::ofstream(stored, std::ios::trunc) << lines;
    r = results(verify);
    EXPECT_EQ(r.status, 17);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(": counted 999 on h1, recounted "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the total is refused (verified with seed 7)"), std::string::npos)
        << r.err;

    std::vector<std::string> broken = verify;
    broken[broken.size() - 1] = "/bin/false";
    r = results(broken);
    EXPECT_EQ(r.status, 17);
    EXPECT_NE(r.err.find("could not be counted here (status 1)"), std::string::npos) << r.err;
}

// A split into shards: plan writes each shard's line with its "@" word, the
// jobs' counts of them add up to the board's, and --verify recounts
// shards with the band engine only (the plain search has no shards). A
// result whose check is not its shard's is no count of it: the board
// counted whole and passed off as a shard, or another shard's line under
// its name, leave the shard without a count, and no total.
TEST(CountResultsFinish, ShardsAreCountedCheckedAndVerified) {
    const TempDir tmp;
    const fs::path parts = tmp.path() / "parts";
    const RunResult split = sudoku_test::run_program(
        BOARD_SPLITTER_PATH,
        {"--engine", "band", "--stream", "--parts", "7", EXAMPLE, parts.string()});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::string record = sudoku_test::read_file(parts / "split.record");
    ASSERT_TRUE(record.starts_with("sudoku-split 4\n")) << record;
    const std::string id = record.substr(record.find("sha256 ") + 7, 64);
    fs::create_directories(tmp.path() / "results");
    fs::create_directories(tmp.path() / "logs");
    const fs::path jobs = tmp.path() / "logs" / "jobs.input";
    RunResult r =
        results({"plan", tmp.path().string(), "--board", EXAMPLE, "--out", jobs.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sudoku_test::read_file(jobs), sudoku_test::read_file(parts / "parts.lines"));
    const fs::path stored = tmp.path() / "results" / "run.tsv";
    std::ofstream{stored};  // (the output file must exist)
    const RunResult counted =
        sudoku_test::run_program(BATCH_SOLVER_PATH, {"--tag", id, "--with-check", "--host", "h1"},
                                 {.stdout_path = stored.c_str(), .stdin_path = jobs.c_str()});
    ASSERT_EQ(counted.status, 0) << counted.err;
    const TempDir bin;
    const std::string recount =
        sudoku_test::program_for_spawn(BATCH_SOLVER_PATH, bin.path()).string();
    const std::vector<std::string> finish = {"--as",   "me", "finish",    tmp.path().string(),
                                             "--id",   id,   "--verify",  "3",
                                             "--seed", "7",  "--recount", recount};
    r = results(finish);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_NE(r.err.find("me: 3 parts counted again here (seed 7): all agree; none with the plain "
                         "search, which counts no shard"),
              std::string::npos)
        << r.err;

    // Shard 3 (part-4.txt) counted again as forged lines only.
    const std::string good = sudoku_test::read_file(stored);
    const std::size_t at = good.find("part-4.txt\t");
    ASSERT_NE(at, std::string::npos) << good;
    const std::string without = good.substr(0, at) + good.substr(good.find('\n', at) + 1);
    std::string line = sudoku_test::read_file(jobs);
    line = line.substr(line.find("part-4.txt"));
    line = line.substr(0, line.find('\n'));
    const std::string values = line.substr(line.find(' ', line.find('@')) + 1);
    for (const std::string& forged :
         {"part-4.txt " + values, "part-4.txt " + BAND_AT + "1:4/7 " + values,
          "part-4.txt " + BAND_AT + "1:3/8 " + values}) {
        const TempFile input(forged + "\n");
        const RunResult lie = sudoku_test::run_program(
            BATCH_SOLVER_PATH, {"--tag", id, "--with-check", "--host", "h2"},
            {.stdin_path = input.path().c_str()});
        ASSERT_EQ(lie.status, 0) << forged << ": " << lie.err;
        std::ofstream(stored, std::ios::trunc) << without << lie.out;
        r = results(finish);
        EXPECT_EQ(r.status, 17) << forged << ": " << r.err;
        EXPECT_EQ(r.out, "") << forged;
        EXPECT_NE(r.err.find("part-4.txt"), std::string::npos) << forged << ": " << r.err;
    }
}

// The check parts: plan makes them (kept in DIR/checks) and starts every
// job group with one; finish holds each band count of them, the jobs', the
// estimate's or one made here, against the plain search's, and keeps the
// run's end in DIR/total. A count that differs, a check part that is not a
// sub-board of the board, an estimate that did not count them: no total.
TEST(CountResultsChecks, GuardTheTotal) {
    const RunFolder folder(0);
    const std::string dir = folder.dir().string();
    const std::string jobs = (folder.dir() / "logs" / "jobs.input").string();
    RunResult r = results({"plan", dir, "--board", EXAMPLE, "--out", jobs, "--per-job", "3",
                           "--check-parts", "2", "--check-seed", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> fields = fields_of(r.out);
    ASSERT_EQ(fields.size(), 18u);
    EXPECT_EQ(fields[14], "2");
    const std::string input = sudoku_test::read_file(jobs);
    // Three groups (8 parts by 3), each started by a check part, 1 2 1.
    std::vector<std::string> firsts;
    std::size_t start = 0;
    for (std::size_t blank; (blank = input.find("\n\n", start)) != std::string::npos;
         start = blank + 2) {
        firsts.push_back(input.substr(start, 16));
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"check-1 " + BAND_AT, "check-2 " + BAND_AT,
                                                "check-1 " + BAND_AT}))
        << input;
    const std::string checks = sudoku_test::read_file(folder.dir() / "checks");
    EXPECT_TRUE(checks.starts_with("sudoku-checks 1\nid " + folder.id() + "\nseed 5\n")) << checks;

    const std::string out = (folder.dir() / "results" / "jobs.tsv").string();
    std::ofstream{out};  // (the output file must exist)
    const RunResult batch = sudoku_test::run_program(
        BATCH_SOLVER_PATH, {"--tag", folder.id(), "--with-check", "--host", "h1"},
        {.stdout_path = out.c_str(), .stdin_path = jobs.c_str()});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::string recount =
        sudoku_test::program_for_spawn(BATCH_SOLVER_PATH, folder.dir()).string();
    const std::vector<std::string> finish = {"finish",    dir,         "--id",
                                             folder.id(), "--recount", recount};
    r = results(finish);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_NE(r.err.find("2 check parts (sub-boards of "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("counted by the band engine (h1)"), std::string::npos) << r.err;
    const std::string end = sudoku_test::read_file(folder.dir() / "total");
    EXPECT_TRUE(end.starts_with("sudoku-total 1\nid " + folder.id() +
                                "\ntotal 946\nby jobs\n"
                                "hosts h1\nchecks 2 "))
        << end;

    // Planned again with every part counted: no job, no new check part;
    // the record keeps the parts whose results are the hosts' evidence.
    r = results(
        {"plan", dir, "--board", EXAMPLE, "--out", jobs, "--per-job", "3", "--check-parts", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fields_of(r.out)[14], "0");
    EXPECT_EQ(sudoku_test::read_file(folder.dir() / "checks"), checks);

    // A host whose counts of parts stand beside h1's, but that counted no
    // check part: unchecked, no total.
    std::string copied;
    const std::string lines = sudoku_test::read_file(out);
    for (std::size_t pos = 0, end; (end = lines.find('\n', pos)) != std::string::npos;
         pos = end + 1) {
        const std::string line = lines.substr(pos, end - pos);
        if (line.starts_with("part-")) {
            copied += line.substr(0, line.rfind('\t')) + "\th3\n";
        }
    }
    std::ofstream(folder.dir() / "results" / "h3.tsv") << copied;
    r = results(finish);
    EXPECT_EQ(r.status, 17) << r.err;
    EXPECT_NE(
        r.err.find("no check part was counted on h3, whose counts of parts are then unchecked"),
        std::string::npos)
        << r.err;
    fs::remove(folder.dir() / "results" / "h3.tsv");

    // A check part's count one too many: no total, the part and host named.
    std::string lied = sudoku_test::read_file(out);
    const std::size_t at = lied.find("check-2\t");
    const std::size_t count_end = lied.find('\t', at + 8);
    const std::string count = lied.substr(at + 8, count_end - at - 8);
    lied.replace(at + 8, count.size(), std::to_string(std::stoll(count) + 1));
    std::ofstream(out, std::ios::trunc) << lied;
    fs::remove(folder.dir() / "total");
    r = results(finish);
    EXPECT_EQ(r.status, 17) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("check part check-2: counted " + std::to_string(std::stoll(count) + 1) +
                         " on h1, " + count + " by the plain search here"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder.dir() / "total"));

    // A check part that is not a sub-board of the board (its first clue,
    // 1, made 3): refused, whatever its counts say.
    std::string planted = checks;
    const std::size_t line = planted.find("check check-1 " + BAND_AT);
    const std::size_t first = planted.find(' ', line + 22) + 1;
    ASSERT_EQ(planted.substr(first, 2), "1 ") << planted;
    planted[first] = '3';
    std::ofstream(folder.dir() / "checks", std::ios::trunc) << planted;
    r = results(finish);
    EXPECT_EQ(r.status, 17) << r.err;
    EXPECT_NE(r.err.find("check-1 is not a check part of this split's board"), std::string::npos)
        << r.err;
    std::ofstream(folder.dir() / "checks", std::ios::trunc) << checks;

    // The estimate's count of the band engine stands for the jobs' only
    // with the check parts it made and counted; finish holds them against
    // the plain search.
    const std::string estimate = (folder.dir() / "estimate").string();
    const auto estimate_count = [&] { return fields_of(results({"plan", dir}).out)[9]; };
    r = sudoku_test::run_program(BOARD_ESTIMATE_PATH, {"--record", estimate, "--brief", EXAMPLE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(estimate_count(), "-");
    // (A minute at the most: the attempt ends once the board is counted,
    // however slow the machine.)
    r = sudoku_test::run_program(BOARD_ESTIMATE_PATH,
                                 {"--record", estimate, "--seconds", "60", "--check-parts", "3",
                                  "--check-seed", "9", EXAMPLE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(estimate_count(), "946");
    r = results({"finish", dir, "--id", folder.id(), "--by-estimate"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "946 solutions found.\n");
    EXPECT_NE(r.err.find("3 check parts (sub-boards of "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("seed 9) counted by the band engine (the estimate)"), std::string::npos)
        << r.err;
    EXPECT_NE(sudoku_test::read_file(folder.dir() / "total").find("\nby estimate\n"),
              std::string::npos);
    // Its count of a check part ten times what it is: no total.
    std::string counted = sudoku_test::read_file(estimate);
    const std::size_t check_line = counted.find("\ncheck ") + 7;
    counted.insert(counted.find(' ', check_line), "0");
    std::ofstream(estimate, std::ios::trunc) << counted;
    r = results({"finish", dir, "--id", folder.id(), "--by-estimate"});
    EXPECT_EQ(r.status, 17) << r.err;
    EXPECT_NE(r.err.find("on the estimate, "), std::string::npos) << r.err;
}

// drop: the lines of one host leave the results (kept in dropped/), so
// that its parts have no count; the other hosts' lines stay.
// status: the end once finish has given it, the figures (pending while the
// lock is held or --running says so, else missing), the run's start from
// the lock's record, the failed parts named, and the programs of the run;
// --line: the figures alone. A folder without a whole split is refused.
TEST(CountResultsStatus, TellsTheEndTheFiguresAndThePrograms) {
    const RunFolder folder(5);
    const std::string dir = folder.dir().string();
    RunResult r = results({"--as", "me", "status", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5 of 8 parts counted, 0 failed, 3 missing\n");
    {
        std::ofstream lock(folder.dir() / "lock");
        lock << "start " << std::time(nullptr) - 125 << "\npid 1\nhost h\ncounted 0\n";
    }
    std::ofstream(folder.dir() / "logs" / "programs")
        << "batch_solver /opt/a b/batch_solver 0123abcd\n";
    r = results({"--as", "me", "status", dir, "--running"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("5 of 8 parts counted, 0 failed, 3 pending; the run started 2m 0"))
        << r.out;
    EXPECT_NE(r.out.find(" left\nprogram batch_solver: /opt/a b/batch_solver (SHA-256 0123abcd)\n"),
              std::string::npos)
        << r.out;
    r = results({"status", dir, "--running", "--line", "--no-time-left"});
    EXPECT_TRUE(r.out.starts_with("5 of 8 parts counted, 0 failed, 3 pending; the run started "))
        << r.out;
    EXPECT_EQ(r.out.find("left"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    const RunFolder whole(8);
    ASSERT_EQ(results({"finish", whole.dir().string(), "--id", whole.id()}).status, 0);
    r = results({"status", whole.dir().string()});
    EXPECT_EQ(r.out,
              "finished: 946 solutions (counted by the jobs)\n"
              "8 of 8 parts counted, 0 failed, 0 missing\n");

    const TempDir empty;
    r = results({"--as", "me", "status", empty.path().string()});
    EXPECT_EQ(r.status, 13) << r.err;
    EXPECT_EQ(r.out, "");
}

// finish-run: the total line into DIR/total.txt and finish's words on
// standard error; with a part missing, its words into DIR/failed.txt
// instead, no total.txt, status 17.
TEST(CountResultsFinishRun, LeavesTheTotalOrTheReasonsInTheFolder) {
    const RunFolder whole(8);
    RunResult r = results({"--as", "me", "finish-run", whole.dir().string(), "--id", whole.id()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sudoku_test::read_file(whole.dir() / "total.txt"), "946 solutions found.\n");
    EXPECT_FALSE(fs::exists(whole.dir() / "failed.txt"));
    EXPECT_FALSE(fs::exists(whole.dir() / "total.tmp"));

    const RunFolder half(5);
    r = results({"--as", "me", "finish-run", half.dir().string(), "--id", half.id()});
    EXPECT_EQ(r.status, 17);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(half.dir() / "total.txt"));
    const std::string failed = sudoku_test::read_file(half.dir() / "failed.txt");
    EXPECT_TRUE(failed.starts_with("me: 3 of 8 parts without a count:\n")) << failed;
    EXPECT_EQ(r.err, failed);
}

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
    EXPECT_EQ(figures(fields_of(results({"plan", folder.dir().string(), "--tally"}).out)), "0 0 8");
}

// drop never appends through a link at the dropped file (a symbolic one,
// or a second name of a file elsewhere): refused, status 7, naming the
// dropped file's path; the file elsewhere and the results stay as they
// were.
TEST(CountResults, DropRefusesALinkWhereItKeepsTheDroppedLines) {
    for (const char* kind : {"symbolic", "hard"}) {
        SCOPED_TRACE(kind);
        const RunFolder folder(8, "liar");
        const fs::path stored = folder.dir() / "results" / "run.tsv";
        const std::string lines = sudoku_test::read_file(stored);
        const fs::path victim = folder.dir() / "victim";
        std::ofstream(victim) << "precious\n";
        const fs::path dropped = folder.dir() / "dropped" / "run.tsv";
        fs::create_directories(dropped.parent_path());
        if (std::string(kind) == "symbolic") {
            fs::create_symlink(victim, dropped);
        } else {
            fs::create_hard_link(victim, dropped);
        }
        const RunResult r =
            results({"--as", "me", "--host", "liar", "drop", folder.dir().string()});
        EXPECT_EQ(r.status, 7) << r.err;
        EXPECT_EQ(r.err,
                  "me: " + dropped.string() + ": cannot be appended to: a " +
                      (std::string(kind) == "symbolic" ? "symbolic link" : "file with 2 links") +
                      " is there\n");
        EXPECT_EQ(sudoku_test::read_file(victim), "precious\n");
        EXPECT_EQ(sudoku_test::read_file(stored), lines);
    }
}

// An empty results file (a job that ended before its first line) is read
// as empty text: no result, no refusal; the other files count as before.
TEST(CountResults, AnEmptyResultsFileHoldsNoResult) {
    const RunFolder folder(5);
    const std::string before =
        figures(fields_of(results({"plan", folder.dir().string(), "--tally"}).out));
    ASSERT_EQ(before, "5 0 3");
    std::ofstream(folder.dir() / "results" / "empty.tsv");
    const RunResult r = results({"plan", folder.dir().string(), "--tally"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(figures(fields_of(r.out)), before);
}

// What is planted at a file that count_results reads (the estimate, the
// split's record, its manifest, a results file) is refused at once (a
// FIFO is never waited on), status 18, naming the path and what is there;
// plan says so even when asked for the layout alone (the manifest and the
// results files are then opened or listed, not read).
TEST(CountResults, APlantedFileIsRefusedByName) {
    struct Row {
        const char* file;
        const char* plant;
        std::vector<std::string> plan;  // plan's options
        const char* words;
    };
    const Row rows[] = {
        {"estimate", "fifo", {}, "a FIFO is there"},
        {"parts/split.record", "fifo", {}, "a FIFO is there"},
        {"parts/split.record", "hardlink", {"--tally"}, "a file with 2 links is there"},
        {"parts/split.record", "large", {}, "more than 4096 bytes (5000)"},
        {"parts/parts.tsv", "fifo", {}, "a FIFO is there"},
        {"parts/parts.tsv", "hardlink", {"--tally"}, "a file with 2 links is there"},
        {"results/run.tsv", "fifo", {"--tally"}, "a FIFO, not a results file"},
        {"results/run.tsv", "hardlink", {}, "a file with 2 links, not a results file"},
        {"results/run.tsv", "large", {"--tally"}, "more than "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " / " + row.plant);
        const RunFolder folder(5);
        const fs::path at = folder.dir() / row.file;
        const fs::path victim = folder.dir() / "victim";
        std::ofstream(victim) << "precious\n";
        fs::remove(at);
        if (std::string(row.plant) == "fifo") {
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        } else if (std::string(row.plant) == "hardlink") {
            fs::create_hard_link(victim, at);
        } else {
            std::ofstream(at) << std::string(5000, 'x');
            // A results file past its bound: a sparse one, never written.
            if (std::string(row.file).starts_with("results")) {
                fs::resize_file(at, std::uintmax_t{1} << 40);
            }
        }
        std::vector<std::string> args = {"--as", "me", "plan", folder.dir().string()};
        args.insert(args.end(), row.plan.begin(), row.plan.end());
        const RunResult r = results(args);
        EXPECT_EQ(r.status, 18) << r.err;
        EXPECT_TRUE(r.err.starts_with("me: " + at.string() + ": " + row.words)) << r.err;
        EXPECT_EQ(sudoku_test::read_file(victim), "precious\n");
    }
}

// files: what the scripts ask before they write a file of the run or read
// it. Each use against what can be at the path; a refusal (18) names the
// path and what is there, and nothing through a link or second name is
// touched.
TEST(CountResults, FilesAreTakenOnlyAsTheRunNeedsThem) {
    struct Row {
        const char* use;
        const char* there;  // none, file, link, fifo, hardlink, folder
        int status;
        const char* words;  // in the refusal
    };
    const Row rows[] = {
        {"fresh", "none", 0, ""},
        {"fresh", "file", 0, ""},
        {"fresh", "link", 0, ""},
        {"fresh", "fifo", 0, ""},
        {"fresh", "hardlink", 0, ""},
        {"fresh", "folder", 18, "a folder is there, where the run writes a file"},
        {"made", "file", 0, ""},
        {"made", "none", 18, "nothing is there, where the run has just made a file of its own"},
        {"made", "link", 18, "a symbolic link is there, where the run has just made"},
        {"made", "hardlink", 18, "a file with 2 links is there, where the run has just made"},
        {"appendable", "none", 0, ""},
        {"appendable", "file", 0, ""},
        {"appendable", "link", 18, "a symbolic link is there, where the run appends to a file"},
        {"appendable", "hardlink", 18, "a file with 2 links is there, where the run appends"},
        {"own", "none", 0, ""},
        {"own", "fifo", 18, "a FIFO is there, where the run keeps a file of its own; remove it"},
        {"own", "folder", 18, "a folder is there, where the run keeps a file of its own"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.use) + " / " + row.there);
        const TempDir dir;
        const fs::path at = dir.path() / "logs.err";
        const fs::path victim = dir.path() / "victim";
        std::ofstream(victim) << "precious\n";
        const std::string there = row.there;
        if (there == "file") {
            std::ofstream(at) << "an earlier run's\n";
        } else if (there == "link") {
            fs::create_symlink(victim, at);
        } else if (there == "fifo") {
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        } else if (there == "hardlink") {
            fs::create_hard_link(victim, at);
        } else if (there == "folder") {
            fs::create_directory(at);
        }
        // (A second path, fine for every use, comes after: each is checked.)
        const fs::path ok = dir.path() / "ok";
        std::ofstream(ok) << "";
        const RunResult r = results({"--as", "me", "files", dir.path().string(), "--use", row.use,
                                     "--", ok.string(), at.string()});
        EXPECT_EQ(r.status, row.status) << r.err;
        if (row.status != 0) {
            EXPECT_TRUE(r.err.starts_with("me: " + at.string() + ": " + row.words)) << r.err;
        } else if (std::string(row.use) == "fresh") {
            EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << "still there after fresh";
        }
        EXPECT_EQ(sudoku_test::read_file(victim), "precious\n");
    }
}

// A results folder that is not one: 16, naming it.
TEST(CountResults, ResultsItCannotRead) {
    const RunFolder folder(8);
    fs::remove_all(folder.dir() / "results");
    std::ofstream(folder.dir() / "results") << "not a folder\n";
    const RunResult r =
        results({"--as", "me", "finish", folder.dir().string(), "--id", folder.id()});
    EXPECT_EQ(r.status, 16) << r.err;
    EXPECT_TRUE(r.err.starts_with("me: " + (folder.dir() / "results").string() + ": ")) << r.err;
}

}  // namespace
