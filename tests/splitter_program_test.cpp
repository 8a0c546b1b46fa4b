// board_splitter end to end: the files it writes, its summary line, and
// every way it refuses a command line, a board or an output folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sha256.h"
#include "state_version.h"
#include "test_support.h"

using sudoku_test::RunResult;
using sudoku_test::TempDir;
using sudoku_test::TempFile;

namespace {

// Runs the board_splitter binary as a process of its own and returns its exit status and both
// output streams, which the tests compare with exact texts. The tests go through this call: they
// build a command line, point it at a folder below a fresh TempDir, and then read back the part
// files, the manifest parts.tsv and the record split.record. Option bounds, refusals and write
// failures are tables of cases that feed parameterized tests. The later tests work on the record:
// they make a split, edit or remove split.record, and run the program again with --check. Since
// each test has its own folder, the tests share no state and can run in any order.
RunResult split(const std::vector<std::string>& args, const sudoku_test::RunOptions& options = {}) {
    return sudoku_test::run_program(BOARD_SPLITTER_PATH, args, options);
}

std::string example() {
    return sudoku_test::example_file("example.txt").string();
}

std::string example_path_of(const char* name) {
    return sudoku_test::example_file(name).string();
}

// Gives the bare names in dir, not its subfolders' contents. The sort is needed because a
// directory iterator promises no order. In the sorted list the parts come first, then parts.tsv,
// then split.record, as '-' sorts before 's'; tests below pick entries by that position. A dir
// that does not exist throws, which fails the calling test.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BoardSplitter, WritesOneBoardFilePerAssignmentAndAManifest) {
    const TempDir tmp;
    // The folder does not exist yet, so this run also shows that board_splitter creates it.
    const std::string out = (tmp.path() / "parts").string();
    const RunResult r = split({"--depth", "2", example(), out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The two cells can take 3, 6, 7 and 4, 5, 7. That makes 3 * 3 = 9 pairs, less the pair 7 and
    // 7, which would repeat a value in row 1, so 8 parts.
    EXPECT_EQ(r.out, "8 parts of depth 2 written to " + out + "\n");
    EXPECT_EQ(files_in(out),
              (std::vector<std::string>{"part-1.txt", "part-2.txt", "part-3.txt", "part-4.txt",
                                        "part-5.txt", "part-6.txt", "part-7.txt", "part-8.txt",
                                        "parts.tsv", "split.record"}));
    // Row 1, columns 3 and 4 are the first two open cells of the example.
    EXPECT_EQ(sudoku_test::read_file(std::filesystem::path(out) / "parts.tsv"),
              "part\tr1c3\tr1c4\n"
              "part-1.txt\t3\t4\npart-2.txt\t3\t5\npart-3.txt\t3\t7\n"
              "part-4.txt\t6\t4\npart-5.txt\t6\t5\npart-6.txt\t6\t7\n"
              "part-7.txt\t7\t4\npart-8.txt\t7\t5\n");
    // The last part is the example with 7 and 5 written into its first two open cells and
    // everything else as it was, open cells still 0.
    EXPECT_EQ(sudoku_test::read_file(std::filesystem::path(out) / "part-8.txt"),
              "1 2 7 5 0 0 0 8 9\n"
              "4 5 0 0 0 0 0 2 3\n"
              "0 0 0 1 0 3 0 0 0\n"
              "0 0 4 0 0 0 8 0 0\n"
              "0 0 0 0 0 0 0 0 0\n"
              "0 0 1 0 0 0 5 0 0\n"
              "0 0 0 6 0 8 0 0 0\n"
              "6 7 0 0 0 0 0 4 5\n"
              "9 1 0 0 0 0 0 7 8\n");
}

// One split that succeeds. The table cannot know the path of the temporary folder, so it writes
// "OUT" and the test puts the real path in before the run.
struct SplitCase {
    const char* name;
    std::vector<std::string> args;  // "OUT" stands for a fresh, empty folder
    // Must contain "OUT" and begin with the number of parts: the test searches for the one without
    // a check for failure, and reads the other to know how many files to expect.
    std::string summary;            // "OUT" stands for that folder
    const char* first_part;         // the names of the first and the last part
    const char* last_part;          // (nullptr: there is none)
};
SUDOKU_TEST_CASE_NAME(SplitCase)

class BoardSplitterSplit : public ::testing::TestWithParam<SplitCase> {};

// The bounds of every option, and operands and options in any order.
TEST_P(BoardSplitterSplit, WritesItsParts) {
    const TempDir tmp;
    const std::string out = (tmp.path() / "out").string();
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // An argument is replaced when it equals "OUT" as a whole, so paths that merely contain
        // these letters stay as they are.
        a = a == "OUT" ? out : a;
    }
    std::string summary = GetParam().summary;
    // Replaces the three letters of the first "OUT". A summary without it would make find return
    // npos, and replace would then throw.
    summary.replace(summary.find("OUT"), 3, out);
    const RunResult r = split(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary);
    EXPECT_EQ(r.err, "");
    // The parts that the summary gives, the manifest and the record.
    const std::vector<std::string> files = files_in(out);
    // stoul reads the leading digits and stops at the space, so "946 parts of ..." gives 946 and
    // the folder must hold 948 files. This catches a stray file as well as a missing one.
    EXPECT_EQ(files.size(), std::stoul(summary) + 2);
    if (GetParam().first_part != nullptr) {
        // front() on an empty vector is undefined, so the test has to stop here and not just note
        // the failure.
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.front(), GetParam().first_part);
        // The last two names are parts.tsv and split.record, so the last part is third from the
        // end: with 8 parts there are 10 files and index 7 is part-8.txt. This relies on part
        // numbers padded with zeros to one width, which makes the order of names the order of
        // numbers.
        EXPECT_EQ(files[files.size() - 3], GetParam().last_part);
    }
    EXPECT_NE(std::find(files.begin(), files.end(), "split.record"), files.end());
}

// The example gives 3 parts at depth 1, 8 at depth 2 and 19 at depth 3. So --parts 4 settles on
// depth 2 and --parts 9 on depth 3, and neither gives exactly the number asked for. A part need
// not have a completion: depth 19 gives 1144 parts, though the board has 946 completions. A board
// without a value for an open cell gives no parts at all and still ends with status 0, a manifest
// and a record.
INSTANTIATE_TEST_SUITE_P(
    Options, BoardSplitterSplit,
    ::testing::Values(SplitCase{"DepthZeroIsTheBoardItself",
                                {"--depth", "0", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "1 part of depth 0 written to OUT\n",
                                "part-1.txt",
                                "part-1.txt"},
                      // Past the last open cell: the completions themselves.
                      SplitCase{"DepthEightyOneGivesTheCompletions",
                                {"--depth", "81", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "946 parts of depth 81 written to OUT\n",
                                "part-001.txt",
                                "part-946.txt"},
                      SplitCase{"OnePartAskedFor",
                                {"--parts", "1", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "1 part of depth 0 written to OUT\n",
                                "part-1.txt",
                                "part-1.txt"},
                      SplitCase{"NinePartsAskedFor",
                                {"--parts", "9", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "19 parts of depth 3 written to OUT\n",
                                "part-01.txt",
                                "part-19.txt"},
                      // Exactly as many parts as allowed.
                      SplitCase{"AsManyPartsAsTheMaximum",
                                {"--parts", "8", "--max-parts", "8",
                                 SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "8 parts of depth 2 written to OUT\n",
                                "part-1.txt",
                                "part-8.txt"},
                      SplitCase{"OptionsAfterTheOperands",
                                {SUDOKU_EXAMPLES_DIR "/example.txt", "OUT", "--depth", "2"},
                                "8 parts of depth 2 written to OUT\n",
                                "part-1.txt",
                                "part-8.txt"},
                      // Ten parts need two digits, the first one too.
                      SplitCase{"TenParts",
                                {"--depth", "4",
                                 SUDOKU_EXAMPLES_DIR "/../bench/boards/one_value_long.txt", "OUT"},
                                "10 parts of depth 4 written to OUT\n",
                                "part-01.txt",
                                "part-10.txt"},
                      SplitCase{"MaxPartsAtItsUpperBound",
                                {"--max-parts", "1000000000", "--depth", "1",
                                 SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "3 parts of depth 1 written to OUT\n",
                                "part-1.txt",
                                "part-3.txt"},
                      // Part numbers share one width.
                      SplitCase{"DepthThree",
                                {"--depth=3", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "19 parts of depth 3 written to OUT\n",
                                "part-01.txt",
                                "part-19.txt"},
                      // --parts takes the smallest depth that gives enough.
                      SplitCase{"FourPartsAskedFor",
                                {"--parts", "4", SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "8 parts of depth 2 written to OUT\n",
                                "part-1.txt",
                                "part-8.txt"},
                      SplitCase{"NoDepthGivesEnoughPartsThenTheFullDepthIsSaidSo",
                                {"--parts", "5", SUDOKU_TEST_DATA_DIR "/fanout_none.txt", "OUT"},
                                "0 parts of depth 72 written to OUT (the full depth: no depth "
                                "gives 5 parts)\n",
                                nullptr,
                                nullptr},
                      SplitCase{"DefaultIsAThousandPartsOrMore",
                                {SUDOKU_EXAMPLES_DIR "/example.txt", "OUT"},
                                "1144 parts of depth 19 written to OUT\n",
                                "part-0001.txt",
                                "part-1144.txt"}),
    sudoku_test::case_name);

// One command line that is refused before anything is written, with the exact status and message.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // "OUT" stands for a fresh, empty folder
    // In the table below, 1 is a wrong command line, 2 a board that cannot be read, 3 a board that
    // is too short, 4 a bad value, 5 a repeated clue, 9 an output folder that cannot be used and
    // 10 more parts than allowed. The messages of status 1 end with the usage text; the others do
    // not.
    int status;
    std::string err;  // the whole of standard error
};
SUDOKU_TEST_CASE_NAME(RefusalCase)

const std::string USAGE =
    "Usage: board_splitter [--depth D | --parts N] [--max-parts M] [--stream]\n"
    "                      [--engine-layout | --engine band|plain] BOARD OUTDIR\n"
    "       board_splitter --check BOARD OUTDIR\n";

class BoardSplitterRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Nothing is written for a refused split.
TEST_P(BoardSplitterRefusal, EndsWithItsStatusAndMessage) {
    const TempDir tmp;
    // The path is named but never created by the test, so if it exists after the run,
    // board_splitter made it.
    const std::string out = (tmp.path() / "out").string();
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "OUT") {
            a = out;
        }
    }
    const RunResult r = split(args);
    EXPECT_EQ(r.status, GetParam().status);
    // A refusal belongs on standard error alone, so a caller that reads the output through a pipe
    // gets no text it could take for a result.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Both are std::string and not bare literals, because the table joins them to further text with +,
// which two literals do not allow. They have to be declared above the table that names them.
const std::string EXAMPLE = SUDOKU_EXAMPLES_DIR "/example.txt";
const std::string DATA = SUDOKU_TEST_DATA_DIR;

// Two limits apply to --parts. The option itself takes 1 to 1000000000, so 1000000001 is a usage
// error with status 1; 1000001 is a valid number but above the default --max-parts of 1000000, so
// it ends with status 10. With --parts 9 --max-parts 18, depth 2 gives 8 parts, too few, and depth
// 3 gives 19, too many, so no depth fits. The twenty-digit number is larger than a 64-bit integer
// can hold and must be refused, not wrapped round to a smaller one.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BoardSplitterRefusal,
    ::testing::Values(
        RefusalCase{"NoArguments", {}, 1, USAGE}, RefusalCase{"OneOperand", {EXAMPLE}, 1, USAGE},
        RefusalCase{"ThreeOperands",
                    {EXAMPLE, "OUT", "more"},
                    1,
                    "board_splitter: too many arguments\n" + USAGE},
        RefusalCase{"UnknownOption",
                    {"--width", "3", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: unknown option --width\n" + USAGE},
        RefusalCase{"OptionWithoutValue",
                    {EXAMPLE, "OUT", "--depth"},
                    1,
                    "board_splitter: --depth needs a value\n" + USAGE},
        RefusalCase{"ShardsWithoutTheStream",
                    {"--engine", "band", "--parts", "7", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --engine band cuts into shards of the engine's states, "
                    "which are part lines only: add --stream\n" +
                        USAGE},
        RefusalCase{"AnotherEngine",
                    {"--engine", "dancing", "--stream", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --engine: band or plain, not dancing\n" + USAGE},
        RefusalCase{"CheckWithTheEngine",
                    {"--check", "--engine", "band", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --check takes no other option: the record says how to "
                    "split\n" +
                        USAGE},
        RefusalCase{"DepthAndParts",
                    {"--depth", "1", "--parts", "2", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth and --parts exclude each other\n" + USAGE},
        RefusalCase{"CheckWithDepth",
                    {"--check", "--depth", "1", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --check takes no other option: the record says how to "
                    "split\n" +
                        USAGE},
        RefusalCase{"CheckWithTheStream",
                    {"--stream", "--check", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --check takes no other option: the record says how to "
                    "split\n" +
                        USAGE},
        RefusalCase{"DepthNotANumber",
                    {"--depth", "two", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth: 'two' is not a number from 0 to 81\n" + USAGE},
        RefusalCase{"DepthBeyondTheBoard",
                    {"--depth", "82", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth: '82' is not a number from 0 to 81\n" + USAGE},
        RefusalCase{"MinusZeroDepth",
                    {"--depth", "-0", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth: '-0' is not a number from 0 to 81\n" + USAGE},
        RefusalCase{"EmptyDepth",
                    {"--depth=", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth: '' is not a number from 0 to 81\n" + USAGE},
        RefusalCase{"PartsAboveTheDefaultMaxParts",
                    {"--parts", "1000001", EXAMPLE, "OUT"},
                    10,
                    "board_splitter: --parts 1000001 is more than --max-parts 1000000\n"},
        RefusalCase{
            "PartsAboveTheirUpperBound",
            {"--parts", "1000000001", EXAMPLE, "OUT"},
            1,
            "board_splitter: --parts: '1000000001' is not a number from 1 to 1000000000\n" + USAGE},
        RefusalCase{"PartsAtTheirUpperBound",
                    {"--parts", "1000000000", EXAMPLE, "OUT"},
                    10,
                    "board_splitter: --parts 1000000000 is more than --max-parts 1000000\n"},
        // After "--" everything is an operand, "-h" too.
        RefusalCase{"HelpAfterTheDoubleDashIsABoardName",
                    {"--", "-h", "OUT"},
                    2,
                    "board_splitter: -h: cannot open or read the file\n"},
        RefusalCase{"NegativeDepth",
                    {"--depth=-1", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --depth: '-1' is not a number from 0 to 81\n" + USAGE},
        RefusalCase{"ZeroParts",
                    {"--parts", "0", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --parts: '0' is not a number from 1 to 1000000000\n" + USAGE},
        RefusalCase{
            "MaxPartsWithTrailingText",
            {"--max-parts", "10k", EXAMPLE, "OUT"},
            1,
            "board_splitter: --max-parts: '10k' is not a number from 1 to 1000000000\n" + USAGE},
        RefusalCase{"HugeParts",
                    {"--parts", "99999999999999999999", EXAMPLE, "OUT"},
                    1,
                    "board_splitter: --parts: '99999999999999999999' is not a number from 1 to "
                    "1000000000\n" +
                        USAGE},
        // No depth that was not asked for is named: the --parts asked is.
        RefusalCase{"PartsWhoseDepthGivesMoreThanMaxParts",
                    {"--parts", "9", "--max-parts", "18", EXAMPLE, "OUT"},
                    10,
                    "board_splitter: --parts 9: the first depth that gives 9 parts or more gives "
                    "more than 18 (raise --max-parts, or ask for fewer parts)\n"},
        RefusalCase{"MoreThanMaxParts",
                    {"--depth", "3", "--max-parts", "18", EXAMPLE, "OUT"},
                    10,
                    "board_splitter: --depth 3 gives more than 18 parts (raise --max-parts or "
                    "lower --depth)\n"},
        RefusalCase{"PartsAboveMaxParts",
                    {"--parts", "50", "--max-parts", "20", EXAMPLE, "OUT"},
                    10,
                    "board_splitter: --parts 50 is more than --max-parts 20\n"},
        RefusalCase{"MissingBoard",
                    {"/nonexistent/board.txt", "OUT"},
                    2,
                    "board_splitter: /nonexistent/board.txt: cannot open or read the file\n"},
        RefusalCase{"BoardTooShort",
                    {"/dev/null", "OUT"},
                    3,
                    "board_splitter: /dev/null: the file ends too early (fewer than 81 values, "
                    "or the 81st value ends the file)\n"},
        RefusalCase{"BadValue",
                    {DATA + "/refused/bad_value.txt", "OUT"},
                    4,
                    "board_splitter: " + DATA +
                        "/refused/bad_value.txt: a value that is not a number from 0 to 9\n"},
        RefusalCase{"RepeatedClue",
                    {DATA + "/refused/repeated_clue.txt", "OUT"},
                    5,
                    "board_splitter: " + DATA +
                        "/refused/repeated_clue.txt: a clue repeated in a row, a column or a "
                        "box\n"},
        RefusalCase{"OutdirUnderAFile",
                    {EXAMPLE, EXAMPLE + "/out"},
                    9,
                    "board_splitter: " + EXAMPLE + "/out: cannot be created: Not a directory\n"}),
    sudoku_test::case_name);

TEST(BoardSplitter, RefusesAFolderThatIsNotEmptyOrAFile) {
    const TempDir tmp;
    const sudoku_test::TempFile left_over("x");
    // One foreign file is enough to make the folder not empty.
    std::filesystem::copy_file(left_over.path(), tmp.path() / "notes.md");
    RunResult r = split({example(), tmp.path().string()});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "board_splitter: " + tmp.path().string() + ": is not empty\n");
    // The refusal must leave the user's own file in place and add nothing beside it.
    EXPECT_EQ(files_in(tmp.path()), std::vector<std::string>{"notes.md"});

    // The same path rule for an OUTDIR that exists as a regular file: it has its own message, so
    // it is told apart from a folder with something in it.
    r = split({example(), left_over.path()});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "board_splitter: " + left_over.path() + ": exists and is not a folder\n");
}

// A file of the split that cannot be written: status 11, the file named,
// and no record, so that the folder is never taken for a whole split.
struct WriteFailureCase {
    const char* name;
    std::vector<std::string> args;  // before BOARD and OUTDIR
    // In bytes, for each file by itself and not for their sum: a split of many small files passes
    // a limit that one longer file breaks.
    long file_size_limit;
    const char* file;  // the file that cannot be written
};
SUDOKU_TEST_CASE_NAME(WriteFailureCase)

class BoardSplitterWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

// The TempDir itself is the output folder here, so these runs also show that a folder that exists
// and is empty is accepted.
TEST_P(BoardSplitterWriteFailure, IsNoSuccessAndLeavesNoRecord) {
    const TempDir tmp;
    std::vector<std::string> args = GetParam().args;
    args.push_back(example());
    args.push_back(tmp.path().string());
    const RunResult r = split(args, {.file_size_limit = GetParam().file_size_limit});
    EXPECT_EQ(r.status, 11);
    // The summary line would tell a caller that the split is there, so it must not appear after a
    // failed write.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "board_splitter: " + (tmp.path() / GetParam().file).string() +
                         ": cannot be written: File too large (the split is incomplete: no "
                         "record)\n");
    // Holds for the case where the record itself is the file that fails, too: a record cut off by
    // the limit must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "split.record"));
}

// The sizes behind the limits: a part is 81 digits, each with one separator, so 162 bytes. The
// manifest at depth 1 has a header and three short lines, about 50 bytes. The record holds the
// whole board on one line and a digest of 64 digits, which together exceed 200 bytes. A line of
// the stream is a name and 81 values, 173 bytes, so three of them need 519.
INSTANTIATE_TEST_SUITE_P(Files, BoardSplitterWriteFailure,
                         ::testing::Values(
                             // 160 bytes: the manifest and the message fit, the first part (162
                             // bytes) does not.
                             WriteFailureCase{"APart", {"--depth", "1"}, 160, "part-1.txt"},
                             // 1000 bytes: every part fits, the manifest of 1144 lines does not.
                             WriteFailureCase{"TheManifest", {}, 1000, "parts.tsv"},
                             // 200 bytes: the parts and the manifest fit, the record does not.
                             WriteFailureCase{"TheRecord", {"--depth", "1"}, 200, "split.record"},
                             // 300 bytes: the stream of three part lines does not fit.
                             WriteFailureCase{
                                 "TheStream", {"--stream", "--depth", "1"}, 300, "parts.lines"}),
                         sudoku_test::case_name);

// Every line of the manifest names the values that its part holds at the
// fixed cells, rows below the first included.
TEST(BoardSplitter, ManifestValuesAreThoseOfTheParts) {
    const TempDir tmp;
    // Depth 7 is chosen by the board: row 1 of the example has five open cells, so the sixth and
    // seventh fixed cells lie in row 2 and the row arithmetic below is put to use.
    ASSERT_EQ(split({"--depth", "7", example(), tmp.path().string()}).status, 0);
    std::istringstream manifest(sudoku_test::read_file(tmp.path() / "parts.tsv"));
    std::string line;
    ASSERT_TRUE(std::getline(manifest, line));
    std::vector<int> cells;  // row-major indices of the fixed cells
    std::istringstream header(line);
    std::string field;
    // Reads and drops the heading "part" of the name column, so that the loop sees cell names
    // alone.
    std::getline(header, field, '\t');
    while (std::getline(header, field, '\t')) {
        const std::size_t c = field.find('c');
        // The heading counts rows and columns from 1, the index from 0. For "r2c4" the 'c' is at
        // position 2, so the row is "2" and the column "4", and the index is (2 - 1) * 9 + 4 - 1 =
        // 12.
        cells.push_back((std::stoi(field.substr(1, c - 1)) - 1) * 9 +
                        std::stoi(field.substr(c + 1)) - 1);
    }
    ASSERT_EQ(cells.size(), 7U);
    EXPECT_EQ(cells.back(), 9 + 3);  // row 2, column 4
    int parts = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name;
        std::getline(fields, name, '\t');
        std::istringstream board(sudoku_test::read_file(tmp.path() / name));
        // The extra parentheses round the first argument keep this from being parsed as the
        // declaration of a function.
        std::vector<int> values((std::istream_iterator<int>(board)), std::istream_iterator<int>());
        // Has to be an assertion that stops the test, since the cell indices are used on values
        // without a bounds check.
        ASSERT_EQ(values.size(), 81U) << name;
        for (const int cell : cells) {
            // The fields of a line stand in the order of the header, so walking cells and reading
            // one field for each keeps the two in step.
            std::getline(fields, field, '\t');
            EXPECT_EQ(std::stoi(field), values[static_cast<std::size_t>(cell)]) << name;
        }
        ++parts;
    }
    // Without this a manifest that holds nothing but its header would pass, as the loop would
    // compare nothing.
    EXPECT_GT(parts, 0);
}

// Asked for, the usage text is a result: status 0 and standard output, with the option list after
// it. The same text after a wrong command line goes to standard error with status 1.
TEST(BoardSplitter, HelpGoesToStandardOutput) {
    const RunResult r = split({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(USAGE)) << r.out;
    EXPECT_NE(r.out.find("  --max-parts M  refuse to write more than M parts"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

// The stream form: one line a part in parts.lines, named as in parts.tsv,
// then the record; its digest is that of the file form's parts, and --check
// gives the same lines from either.
TEST(BoardSplitter, StreamFormAndRecord) {
    const TempDir tmp;
    const std::filesystem::path stream = tmp.path() / "stream";
    const std::filesystem::path files = tmp.path() / "files";
    RunResult r = split({"--stream", "--depth", "2", example(), stream.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(stream),
              (std::vector<std::string>{"parts.lines", "parts.tsv", "split.record"}));
    const std::string lines = sudoku_test::read_file(stream / "parts.lines");
    // A line is the part's name and then its 81 values in row order, all separated by single
    // spaces, with no break between the rows.
    EXPECT_TRUE(lines.starts_with("part-1.txt 1 2 3 4 0 0 0 8 9 4 5 0")) << lines;
    // The newline in front ties the name to the start of a line. The values 7 and 5 are those of
    // part-8.txt in the file form.
    EXPECT_NE(lines.find("\npart-8.txt 1 2 7 5 0 0 0 8 9 4 5 0"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8);
    ASSERT_EQ(split({"--depth", "2", example(), files.string()}).status, 0);
    const std::string record = sudoku_test::read_file(stream / "split.record");
    // The record describes the split and not the form it was written in, so the two runs must give
    // the same bytes.
    EXPECT_EQ(record, sudoku_test::read_file(files / "split.record"));
    EXPECT_TRUE(record.starts_with("sudoku-split 3\nboard 1 2 0 0 0 0 0 8 9 4 5 0")) << record;
    EXPECT_NE(record.find("\nlayout 0\ndepth 2\nparts 8\nsha256 "), std::string::npos) << record;
    // The closing "end" line is what lets a reader tell a whole record from one that was cut
    // short.
    EXPECT_TRUE(record.ends_with("\nend\n")) << record;

    // The folder of files has no parts.lines, yet --check must print the same lines for it, byte
    // for byte, as the stream run wrote.
    for (const std::filesystem::path& dir : {stream, files}) {
        r = split({"--check", example(), dir.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, lines) << dir;
        EXPECT_EQ(r.err, "");
    }
    // The same board in another layout checks too.
    const TempFile one_line(
        "1 2 0 0 0 0 0 8 9 4 5 0 0 0 0 0 2 3 0 0 0 1 0 3 0 0 0 0 0 4 0 0 0 8 0 "
        "0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 5 0 0 0 0 0 6 0 8 0 0 0 6 7 0 0 0 0 "
        "0 4 5 9 1 0 0 0 0 0 7 8\n");
    // The text differs from the example in its line breaks alone. The record keeps the board as a
    // row of values, so the breaks in the file given to --check must not matter.
    r = split({"--check", one_line.path(), files.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines);
}

// --check refuses a folder that does not hold the whole split of BOARD;
// nothing goes to standard output then.
TEST(BoardSplitter, CheckRefusesWhatIsNotTheSplitOfTheBoard) {
    const TempDir tmp;
    const std::filesystem::path dir = tmp.path() / "parts";
    ASSERT_EQ(split({"--depth", "2", example(), dir.string()}).status, 0);
    const std::string record = sudoku_test::read_file(dir / "split.record");
    // Overwrites the record and checks the folder against the example. The unnamed stream is
    // destroyed at the end of its statement, which flushes and closes the file before the program
    // reads it. The edits below start from the saved text, not from the file, so they do not pile
    // up.
    const auto with_record = [&](const std::string& text) {
        std::ofstream(dir / "split.record", std::ios::trunc) << text;
        return split({"--check", example(), dir.string()});
    };
    RunResult r = split({"--check", example_path_of("progress.txt"), dir.string()});
    // Two statuses are kept apart in this test: 14 for a record that can be read but does not
    // match the split of the board, 13 for one that is missing or not whole.
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "board_splitter: " + dir.string() + " holds the split of another board than " +
                         example_path_of("progress.txt") + "\n");
    std::string edited = record;
    edited.replace(edited.find("parts 8"), 7, "parts 9");
    r = with_record(edited);
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    edited = record;
    // Changes the first digit of the digest: a '0' becomes '1' and anything else becomes '0', so
    // the text differs whatever the digest was, and it stays a valid hexadecimal number.
    edited[edited.find("sha256 ") + 7] = edited[edited.find("sha256 ") + 7] == '0' ? '1' : '0';
    EXPECT_EQ(with_record(edited).status, 14);
    // The last four characters are "end" and its newline, so all the data is still there and just
    // the closing line is gone. That alone must be enough for a refusal.
    r = with_record(record.substr(0, record.size() - 4));  // cut short
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.out, "");
    std::filesystem::remove(dir / "split.record");
    r = split({"--check", example(), dir.string()});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.err, "board_splitter: " + (dir / "split.record").string() +
                         ": missing: the split in " + dir.string() +
                         " is incomplete, or was made by an earlier version\n");
}

// The id of a split names its board: two boards that differ in one clue
// outside the split cells have the same manifest at the same depth, and
// every split at depth 0 has the same one; their ids differ all the same.
// A record of another version is refused by --check with its own words.
TEST(BoardSplitter, TheIdCoversTheBoardAndTheVersion) {
    const TempDir tmp;
    // Writes the board, splits it at the given depth and returns the id and the manifest. The name
    // serves for the board file and for the output folder, so each call needs a new one: a second
    // split into the same folder would be refused as not empty.
    const auto id_of = [&](const std::string& board_text, const std::string& depth,
                           const std::string& name) {
        const std::filesystem::path board = tmp.path() / (name + ".txt");
        std::ofstream(board) << board_text;
        const std::filesystem::path dir = tmp.path() / name;
        const RunResult r = split({"--depth", depth, board.string(), dir.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string record = sudoku_test::read_file(dir / "split.record");
        const std::size_t at = record.find("sha256 ");
        // The id is the 64 hexadecimal digits of a SHA-256 digest, and 7 is the length of "sha256
        // " in front of them.
        return std::make_pair(record.substr(at + 7, 64), sudoku_test::read_file(dir / "parts.tsv"));
    };
    const std::string plain = sudoku_test::read_file(example());
    std::string one_more = plain;  // a clue in the last row, far from the split cells
    // The last row is 9 1 0 0 0 0 0 7 8. The search from the end finds the four zeros before the
    // 7, so the 3 replaces the second of the five open cells, in column 4.
    one_more.replace(one_more.rfind("0 0 0 0 7 8"), 1, "3");  // 535 completions, not 946
    const auto [plain_id, plain_manifest] = id_of(plain, "2", "plain");
    const auto [more_id, more_manifest] = id_of(one_more, "2", "more");
    EXPECT_EQ(plain_manifest, more_manifest) << "the case needs the same manifest";
    EXPECT_NE(plain_id, more_id);
    const auto [plain_id0, plain_manifest0] = id_of(plain, "0", "plain0");
    const auto [more_id0, more_manifest0] = id_of(one_more, "0", "more0");
    // At depth 0 no cell is fixed, so the manifest holds no values and cannot tell two boards
    // apart; the id has to.
    EXPECT_EQ(plain_manifest0, more_manifest0);
    EXPECT_NE(plain_id0, more_id0);
    EXPECT_NE(plain_id0, plain_id);

    const std::filesystem::path dir = tmp.path() / "plain";
    std::string record = sudoku_test::read_file(dir / "split.record");
    // Both texts have the same length and the rest of the record is untouched. The digest no
    // longer fits the changed head, but the answer must still be status 13 with the words about
    // the version, so the version has to be judged before the digest.
    record.replace(0, std::string("sudoku-split 3").size(), "sudoku-split 1");
    std::ofstream(dir / "split.record", std::ios::trunc) << record;
    const RunResult r = split({"--check", (tmp.path() / "plain.txt").string(), dir.string()});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "board_splitter: " + (dir / "split.record").string() +
                         ": a record of version 1, not 2 to 4: the split in " + dir.string() +
                         " was made by another version; make a new one: board_splitter BOARD "
                         "NEWDIR\n");
}

// --engine-layout: the example with its middle band first (clues 4, 10 and
// 10 by band) is cut with its bands in the engine's order, 2, 3, 1 (layout
// 3), which moves the clues of its first band too; the record keeps the
// board as given, --check takes it, and the parts add up to its count. A
// split of version 2 (no layout line) is still checked.
TEST(BoardSplitter, TheEngineLayoutCutsTheTurnedBoard) {
    const TempDir tmp;
    const TempFile middle_first(
        "0 0 4 0 0 0 8 0 0\n0 0 0 0 0 0 0 0 0\n0 0 1 0 0 0 5 0 0\n"
        "1 2 0 0 0 0 0 8 9\n4 5 0 0 0 0 0 2 3\n0 0 0 1 0 3 0 0 0\n"
        "0 0 0 6 0 8 0 0 0\n6 7 0 0 0 0 0 4 5\n9 1 0 0 0 0 0 7 8\n");
    const std::filesystem::path dir = tmp.path() / "turned";
    // The three cells to cut lie in the first row of the turned board, which is row 4 of the board
    // as given. Uncut, the same command would fix cells of the row 0 0 4 0 0 0 8 0 0.
    RunResult r =
        split({"--engine-layout", "--stream", "--depth", "3", middle_first.path(), dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = sudoku_test::read_file(dir / "split.record");
    // The board line begins with the row 0 0 4 ..., the first row of the input and not of the
    // turned board. So --check can compare it with the file the user has, and the layout line says
    // how to turn it.
    EXPECT_TRUE(record.starts_with("sudoku-split 3\nboard 0 0 4 0 0 0 8 0 0 0 0 0")) << record;
    EXPECT_NE(record.find("\nlayout 3\n"), std::string::npos) << record;
    const std::string lines = sudoku_test::read_file(dir / "parts.lines");
    // Row 4 of a part is the board's row 7.
    EXPECT_NE(lines.find(" 0 0 0 6 0 8 0 0 0 6 7 0 0 0 0 0 4 5 9 1 0 0 0 0 0 7 8 0 0 4 0 0 0 8 0 "
                         "0 "),
              std::string::npos)
        << lines;
    // Each part starts with the example's first row, its clues kept.
    for (std::istringstream each(lines); std::getline(each, r.out);) {
        // The loop borrows r.out as its line buffer, which destroys the program's output held
        // there; r is assigned anew right after the loop.
        EXPECT_NE(r.out.find(".txt 1 2 "), std::string::npos) << r.out;
    }
    r = split({"--check", middle_first.path(), dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines);
    // Hands the stream of parts to the batch solver on standard input, where "-" names it. The
    // path behind c_str() is a temporary that lives until the end of this statement, long enough
    // for the call but not for use afterwards.
    const RunResult counted =
        sudoku_test::run_program(BATCH_SOLVER_PATH, {"--engine", "plain", "-"},
                                 {.stdin_path = (dir / "parts.lines").c_str()});
    ASSERT_EQ(counted.status, 0) << counted.err;
    std::int64_t sum = 0;
    std::istringstream in(counted.out);
    // Each line of the solver is a part's name and its count. Both are read together, so the loop
    // ends at the first line without a pair.
    for (std::string name, count; in >> name >> count;) {
        sum += std::stoll(count);
    }
    // Swapping whole bands does not change the number of completions, and each completion has one
    // set of values at the cut cells, so it belongs to exactly one part. The sum must therefore be
    // that of the example: a lost part would make it smaller, a repeated one larger.
    EXPECT_EQ(sum, 946) << counted.out;
    // The same record as version 2 would have written it, layout 0: checked.
    const std::filesystem::path old = tmp.path() / "old";
    ASSERT_EQ(split({"--stream", "--depth", "3", example(), old.string()}).status, 0);
    std::string text = sudoku_test::read_file(old / "split.record");
    const std::size_t layout = text.find("layout 0\n");
    // The erase below would throw on npos, so the test stops here with the record's text if the
    // line is absent.
    ASSERT_NE(layout, std::string::npos) << text;
    text.erase(layout, std::string("layout 0\n").size());
    text.replace(0, std::string("sudoku-split 3").size(), "sudoku-split 2");
    // (Its id is the digest of the version 2 head and the manifest.)
    sudoku::counting::Sha256 digest;
    // Must come after the two edits above, since the digest covers the head as it now stands:
    // everything before "sha256 ", then the whole manifest. Hashed earlier, the id would belong to
    // the version 3 text and --check would refuse the record.
    digest.update(text.substr(0, text.find("sha256 ")));
    digest.update(sudoku_test::read_file(old / "parts.tsv"));
    text.replace(text.find("sha256 ") + 7, 64, digest.hex_digest());
    std::ofstream(old / "split.record", std::ios::trunc) << text;
    r = split({"--check", example(), old.string()});
    EXPECT_EQ(r.status, 0) << r.err << text;
}

// --engine band: the example (its bands turned, layout 1) cut into 7
// shards of the first band's states, each the board as given with its
// "@" word, named as parts are; a record of version 4 that --check takes and
// prints the same lines from, and refuses once its shards or its state
// version are edited (the id covers them). A board whose first band is
// full has one state: cut by its cells instead, and said why.
TEST(BoardSplitter, TheBandEngineCutsShardsOfItsStatesOrElseCells) {
    const TempDir tmp;
    const std::filesystem::path dir = tmp.path() / "shards";
    RunResult r = split({"--engine", "band", "--stream", "--parts", "7", example(), dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The depth is 0 because no cell is filled in: the seven shards share one board and differ in
    // the states they take.
    EXPECT_EQ(r.out, "7 parts of depth 0 written to " + dir.string() +
                         " (shards of the band engine's states, layout 1)\n");
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"parts.lines", "parts.tsv", "split.record"}));
    const std::string record = sudoku_test::read_file(dir / "split.record");
    EXPECT_TRUE(record.starts_with("sudoku-split 4\nboard 1 2 0 0 0 0 0 8 9 ")) << record;
    // Taken from the program's own constant, so the expected record and lines below follow when
    // the state version changes.
    const std::string version = std::to_string(sudoku::counting::BAND_STATE_VERSION);
    EXPECT_NE(
        record.find("\nlayout 1\nstates " + version + "\nshards 7\ndepth 0\nparts 7\nsha256 "),
        std::string::npos)
        << record;
    // The manifest has no cell columns, just the names, because a shard fixes no cell.
    EXPECT_EQ(sudoku_test::read_file(dir / "parts.tsv"),
              "part\npart-1.txt\npart-2.txt\npart-3.txt\npart-4.txt\npart-5.txt\npart-6.txt\npart-"
              "7.txt\n");
    // Turns the example file into the form of a part line: the line breaks become spaces, and the
    // last one is dropped so that 81 values with single spaces between them remain.
    std::string values = sudoku_test::read_file(example());
    std::replace(values.begin(), values.end(), '\n', ' ');
    values.pop_back();
    std::string want;
    for (int shard = 0; shard < 7; ++shard) {
        // Parts count from 1 and shards from 0: part-1.txt carries shard 0/7 and part-7.txt shard
        // 6/7. The word gives the state version, the layout (1, as in the record), and then the
        // shard and their number.
        want += "part-" + std::to_string(shard + 1) + ".txt @band:" + version +
                ":1:" + std::to_string(shard) + "/7 " + values + "\n";
    }
    const std::string lines = sudoku_test::read_file(dir / "parts.lines");
    EXPECT_EQ(lines, want);
    r = split({"--check", example(), dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines);
    // Each edit leaves a record that still reads well. The first changes the shards and the parts
    // together, so the two numbers agree with each other and the id is what gives the edit away.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"shards 7\ndepth 0\nparts 7", "shards 8\ndepth 0\nparts 8"},
             {"states " + version, "states " + std::to_string(std::stoi(version) + 1)},
             {"layout 1", "layout 2"}}) {
        // A fresh copy for each round, so that one edit is tested at a time.
        std::string edited = record;
        edited.replace(edited.find(from), from.size(), to);
        std::ofstream(dir / "split.record", std::ios::trunc) << edited;
        r = split({"--check", example(), dir.string()});
        EXPECT_EQ(r.status, 14) << from << " -> " << to << ": " << r.err;
        EXPECT_EQ(r.out, "") << from << " -> " << to;
    }
    const TempFile full_band(
        "5 3 4 6 7 8 9 1 2\n6 7 2 1 9 5 3 4 8\n1 9 8 3 4 2 5 6 7\n"
        "0 0 0 0 0 0 0 0 0\n0 0 0 0 5 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 3\n0 0 0 0 0 0 0 0 0\n");
    const std::filesystem::path cells = tmp.path() / "cells";
    r = split({"--engine", "band", "--stream", "--parts", "7", full_band.path(), cells.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Here --parts 7 is met by depth. The first open cell is in column 1, which holds 5, 6 and 1,
    // so it has six values: too few parts. The next is in column 2, which holds 3, 7 and 9, so it
    // has six values too. Of the 36 pairs, three repeat a value (2, 4 or 8), which leaves 33.
    EXPECT_EQ(r.out, "33 parts of depth 2 written to " + cells.string() +
                         " (by cells: the first band has 1 state, fewer than 8 a shard)\n");
    // A split by cells is an ordinary split: its record is of version 3 and its lines carry no "@"
    // word, even though the band engine was asked for.
    EXPECT_TRUE(sudoku_test::read_file(cells / "split.record").starts_with("sudoku-split 3\n"));
    EXPECT_EQ(sudoku_test::read_file(cells / "parts.lines").find('@'), std::string::npos);
}

// On Linux, /dev/full can be opened but refuses each write as if the disk were full. The split
// itself can be written, so what fails is the summary line, and a caller must not see status 0 for
// it.
TEST(BoardSplitter, StandardOutputThatCannotBeWrittenIsNoSuccess) {
    const TempDir tmp;
    const RunResult r = split({"--depth", "1", example(), (tmp.path() / "out").string()},
                              {.stdout_path = "/dev/full"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err,
              "board_splitter: standard output cannot be written: No space left on device\n");
}

// A folder that the user may not write or read: status 9 and nothing
// written. Run as an unprivileged user (as root every folder is writable),
// which only root can switch to. Every file and folder of the test is in
// a folder of its own: nothing of the machine's temporary folder changes.
TEST(BoardSplitter, OutdirThatCannotBeWrittenOrRead) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs board_splitter as nobody, which needs root";
    }
    const TempDir tmp;
    // Group and others get execute permission alone: the unprivileged user can reach the entries
    // below by name, but cannot list or change this folder itself.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    // A trial run that needs no board and no folder. The program may lie below a folder that this
    // user cannot enter, and then the runs below would fail for a reason that has nothing to do
    // with OUTDIR.
    if (split({"--help"}, {.as_nobody = true}).status != 0) {
        GTEST_SKIP() << "board_splitter cannot be run as an unprivileged user here";
    }
    const std::filesystem::path locked = tmp.path() / "locked";
    std::filesystem::create_directory(locked);
    // Others may list and enter the folder but not write to it, so the look at whether it is empty
    // succeeds and the write is what fails.
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    const std::filesystem::path board = tmp.path() / "board.txt";
    // A copy is used since the example may lie where the unprivileged user cannot read it, which
    // would end the run with status 2 instead of 9.
    std::filesystem::copy_file(example(), board);
    std::filesystem::permissions(board, std::filesystem::perms::all);
    RunResult r = split({"--depth", "1", board.string(), locked.string()}, {.as_nobody = true});
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_EQ(r.err,
              "board_splitter: " + locked.string() + ": cannot be written: Permission denied\n");
    // The test itself still runs as root, so it can list the folder whatever its permissions are.
    EXPECT_EQ(files_in(locked), std::vector<std::string>{});

    const std::filesystem::path unreadable = tmp.path() / "unreadable";
    std::filesystem::create_directory(unreadable);
    // Everything is taken from group and others, so listing the folder fails before any write is
    // tried. The message must say that it cannot be read, not that it cannot be written.
    std::filesystem::permissions(unreadable, std::filesystem::perms::owner_all);
    r = split({"--depth", "1", board.string(), unreadable.string()}, {.as_nobody = true});
    EXPECT_EQ(r.status, 9) << r.err;
    EXPECT_EQ(r.err,
              "board_splitter: " + unreadable.string() + ": cannot be read: Permission denied\n");
}

}  // namespace
