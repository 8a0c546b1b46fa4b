// The board record, the board file loader and the board listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sudoku.h"
#include "test_support.h"

using sudoku_test::LoadedBoard;
using sudoku_test::TempFile;

namespace {

const std::string EXAMPLE =
    "1 2 0 0 0 0 0 8 9\n"
    "4 5 0 0 0 0 0 2 3\n"
    "0 0 0 1 0 3 0 0 0\n"
    "0 0 4 0 0 0 8 0 0\n"
    "0 0 0 0 0 0 0 0 0\n"
    "0 0 1 0 0 0 5 0 0\n"
    "0 0 0 6 0 8 0 0 0\n"
    "6 7 0 0 0 0 0 4 5\n"
    "9 1 0 0 0 0 0 7 8\n";

// A complete, valid grid.
const std::string SOLVED =
    "5 3 4 6 7 8 9 1 2\n"
    "6 7 2 1 9 5 3 4 8\n"
    "1 9 8 3 4 2 5 6 7\n"
    "8 5 9 7 6 1 4 2 3\n"
    "4 2 6 8 5 3 7 9 1\n"
    "7 1 3 9 2 4 8 5 6\n"
    "9 6 1 5 3 7 2 8 4\n"
    "2 8 7 4 1 9 6 3 5\n"
    "3 4 5 2 8 6 1 7 9\n";

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

std::string join(const std::vector<std::string>& values, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? "" : sep) + values[i];
    }
    return out;
}

// The example with token `index` (0 to 80) replaced.
std::string example_with(std::size_t index, const std::string& token) {
    std::vector<std::string> values = tokens(EXAMPLE);
    values.at(index) = token;
    return join(values, " ") + "\n";
}

LoadStatus load_raw(LoadedBoard& loaded, const std::string& contents) {
    const TempFile file(contents);
    return SudokuBoard_read_file(loaded.board, file.path().c_str());
}

std::vector<std::int32_t> example_cells() {
    std::vector<std::int32_t> cells;
    for (const std::string& t : tokens(EXAMPLE)) {
        cells.push_back(std::stoi(t));
    }
    return cells;
}

// --- Accepted files ---------------------------------------------------------

TEST(BoardLoad, ExampleLoadsWithItsCluesFixed) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, EXAMPLE), LoadStatus::ok);
    EXPECT_EQ(loaded.board.filled, 24);
    EXPECT_EQ(loaded.cells(), example_cells());
    std::vector<std::int32_t> expected_fixed;
    for (const std::int32_t v : example_cells()) {
        expected_fixed.push_back(v != 0 ? 1 : 0);
    }
    EXPECT_EQ(loaded.fixed(), expected_fixed);
    EXPECT_EQ(loaded.board.size, 9);
    EXPECT_EQ(loaded.board.box_size, 3);
}

struct LayoutCase {
    const char* name;
    std::string contents;
};

SUDOKU_TEST_CASE_NAME(LayoutCase)

class BoardLayout : public ::testing::TestWithParam<LayoutCase> {};

// Line layout carries no meaning: every layout gives the example board.
TEST_P(BoardLayout, GivesTheExampleBoard) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, GetParam().contents), LoadStatus::ok);
    EXPECT_EQ(loaded.cells(), example_cells());
    EXPECT_EQ(loaded.board.filled, 24);
}

std::string with_line_ends(const std::string& line_end) {
    std::string out;
    for (const char c : EXAMPLE) {
        out += c == '\n' ? line_end : std::string(1, c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BoardLayout,
    ::testing::Values(LayoutCase{"OneLine", join(tokens(EXAMPLE), " ") + "\n"},
                      LayoutCase{"OneValuePerLine", join(tokens(EXAMPLE), "\n") + "\n"},
                      LayoutCase{"Tabs", join(tokens(EXAMPLE), "\t") + "\t"},
                      LayoutCase{"VerticalTabsAndFormFeeds", join(tokens(EXAMPLE), "\v\f") + "\v"},
                      LayoutCase{"SeveralBlanks", "   " + join(tokens(EXAMPLE), "    ") + "\n"},
                      LayoutCase{"CarriageReturns", with_line_ends("\r\n")},
                      LayoutCase{"FinalBlankInsteadOfLineEnd",
                                 EXAMPLE.substr(0, EXAMPLE.size() - 1) + " "},
                      LayoutCase{"MoreThan81Values", EXAMPLE + "1 2 3 4 5\n"},
                      LayoutCase{"TextAfterThe81stValue", EXAMPLE + "not a board at all \x01\xff"},
                      LayoutCase{"LeadingZerosAreDecimal", example_with(8, "0009")},
                      LayoutCase{"PlusSign", example_with(1, "+2")},
                      LayoutCase{"MinusZeroIsEmpty", example_with(2, "-0")}),
    sudoku_test::case_name);

TEST(BoardLoad, LeadingZerosNeverMakeOctal) {
    LoadedBoard loaded;
    // (Read as octal, 08 would stop at its 8 and 09 at its 9.)
    ASSERT_EQ(load_raw(loaded, example_with(7, "08")), LoadStatus::ok);
    EXPECT_EQ(loaded.cells()[7], 8);
    ASSERT_EQ(load_raw(loaded, example_with(40, "09")), LoadStatus::ok);
    EXPECT_EQ(loaded.cells()[40], 9);
}

TEST(BoardLoad, AllZerosGiveAnOpenBoard) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, sudoku_test::empty_board_text(9)), LoadStatus::ok);
    EXPECT_EQ(loaded.board.filled, 0);
    EXPECT_EQ(loaded.cells(), std::vector<std::int32_t>(81, 0));
    EXPECT_EQ(loaded.fixed(), std::vector<std::int32_t>(81, 0));
}

TEST(BoardLoad, CompleteGridIsAllClues) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, SOLVED), LoadStatus::ok);
    EXPECT_EQ(loaded.board.filled, 81);
    EXPECT_EQ(loaded.fixed(), std::vector<std::int32_t>(81, 1));
}

TEST(BoardLoad, ResetsTheSolutionCount) {
    LoadedBoard loaded;
    loaded.manager.solution_count = 12345;
    ASSERT_EQ(load_raw(loaded, EXAMPLE), LoadStatus::ok);
    EXPECT_EQ(loaded.manager.solution_count, 0);
}

TEST(BoardLoad, ReloadReplacesTheWholeBoard) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, SOLVED), LoadStatus::ok);
    ASSERT_EQ(load_raw(loaded, EXAMPLE), LoadStatus::ok);
    EXPECT_EQ(loaded.cells(), example_cells());
    EXPECT_EQ(loaded.board.filled, 24);
}

TEST(BoardLoad, SideFourBoard) {
    LoadedBoard loaded(4);
    EXPECT_EQ(loaded.board.box_size, 2);
    ASSERT_EQ(load_raw(loaded, "1 2 3 4  3 4 1 2  2 1 4 3  4 3 0 0\n"), LoadStatus::ok);
    EXPECT_EQ(loaded.board.filled, 14);
    // 5 is beyond the side.
    EXPECT_EQ(load_raw(loaded, "5 0 0 0  0 0 0 0  0 0 0 0  0 0 0 0\n"), LoadStatus::bad_value);
}

// --- Rejected files ---------------------------------------------------------

struct RejectCase {
    const char* name;
    std::string contents;
    LoadStatus status;
};

SUDOKU_TEST_CASE_NAME(RejectCase)

class BoardReject : public ::testing::TestWithParam<RejectCase> {};

// Every rejection resets the count; a bad value or a repeat also leaves an
// empty board behind, while a short file keeps the cells read before.
TEST_P(BoardReject, GivesItsStatusAndLeavesItsState) {
    LoadedBoard loaded;
    loaded.manager.solution_count = 99;
    const LoadStatus status = load_raw(loaded, GetParam().contents);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(loaded.manager.solution_count, 0);
    if (status == LoadStatus::bad_value || status == LoadStatus::repeated_clue) {
        EXPECT_EQ(loaded.cells(), std::vector<std::int32_t>(81, 0));
        EXPECT_EQ(loaded.fixed(), std::vector<std::int32_t>(81, 0));
        EXPECT_EQ(loaded.board.filled, 0);
    }
}

std::string example_without_final_line_end() {
    return EXAMPLE.substr(0, EXAMPLE.size() - 1);
}

std::string first_values(std::size_t count) {
    std::vector<std::string> values = tokens(EXAMPLE);
    values.resize(count);
    return join(values, " ") + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BoardReject,
    ::testing::Values(
        RejectCase{"EmptyFile", "", LoadStatus::too_few_values},
        RejectCase{"OnlyWhiteSpace", " \n\t\r\n", LoadStatus::too_few_values},
        RejectCase{"EightyValues", first_values(80), LoadStatus::too_few_values},
        RejectCase{"LastValueEndsTheFile", example_without_final_line_end(),
                   LoadStatus::too_few_values},
        RejectCase{"LoneSignAtTheEnd", first_values(80) + "+", LoadStatus::too_few_values},
        RejectCase{"Ten", example_with(2, "10"), LoadStatus::bad_value},
        RejectCase{"TenInTheMiddle", example_with(40, "10"), LoadStatus::bad_value},
        RejectCase{"MinusOne", example_with(2, "-1"), LoadStatus::bad_value},
        RejectCase{"Letter", example_with(2, "x"), LoadStatus::bad_value},
        RejectCase{"LoneSign", example_with(2, "-"), LoadStatus::bad_value},
        RejectCase{"Punctuation", example_with(2, "."), LoadStatus::bad_value},
        RejectCase{"NulByte", example_with(2, std::string(1, '\0')), LoadStatus::bad_value},
        RejectCase{"DigitsThenLetter", example_with(2, "3x"), LoadStatus::bad_value},
        RejectCase{"BeyondInt32", example_with(2, "2147483648"), LoadStatus::bad_value},
        RejectCase{"WrapsTo5InInt32", example_with(2, "4294967301"), LoadStatus::bad_value},
        RejectCase{"BelowInt32", example_with(2, "-2147483649"), LoadStatus::bad_value},
        RejectCase{"VeryLongNumeral", example_with(2, std::string(5000, '9')),
                   LoadStatus::bad_value},
        // Row 0 already holds 1 at column 0; column 6 and box 2 do not.
        RejectCase{"RepeatInRowOnly", example_with(6, "1"), LoadStatus::repeated_clue},
        // Rows and columns away from the first, so that every row and every
        // column is read: 1 at (5,2) and (5,8); 6 at (7,0) and (3,0); 2 at
        // (0,1) and (4,1), the first row taking part in a column's repeat.
        RejectCase{"RepeatInSixthRowOnly", example_with(5 * 9 + 8, "1"), LoadStatus::repeated_clue},
        RejectCase{"RepeatInFirstColumnOnly", example_with(3 * 9 + 0, "6"),
                   LoadStatus::repeated_clue},
        RejectCase{"RepeatWithTheFirstRowInAColumnOnly", example_with(4 * 9 + 1, "2"),
                   LoadStatus::repeated_clue},
        // Column 2: 4 in row 3 and row 6; rows and boxes differ.
        RejectCase{"RepeatInColumnOnly", example_with(6 * 9 + 2, "4"), LoadStatus::repeated_clue},
        // Box 0: 5 at (1,1) and (2,2); rows and columns differ.
        RejectCase{"RepeatInBoxOnly", example_with(2 * 9 + 2, "5"), LoadStatus::repeated_clue},
        // Boxes away from the first, whose row and column origins differ
        // (3, 6 and 6, 3): a box located wrongly misses these repeats.
        // Box 5: 5 at (5,6) and (4,7).
        RejectCase{"RepeatInMiddleRightBoxOnly", example_with(4 * 9 + 7, "5"),
                   LoadStatus::repeated_clue},
        // Box 7: 8 at (6,5) and (7,4).
        RejectCase{"RepeatInBottomMiddleBoxOnly", example_with(7 * 9 + 4, "8"),
                   LoadStatus::repeated_clue}),
    sudoku_test::case_name);

TEST(BoardReject, FileThatCannotBeOpened) {
    LoadedBoard loaded;
    loaded.manager.solution_count = 7;
    ASSERT_EQ(load_raw(loaded, EXAMPLE), LoadStatus::ok);
    loaded.manager.solution_count = 7;
    EXPECT_EQ(SudokuBoard_read_file(loaded.board, "/nonexistent/board.txt"),
              LoadStatus::cannot_read);
    // Nothing changed, the count included.
    EXPECT_EQ(loaded.manager.solution_count, 7);
    EXPECT_EQ(loaded.cells(), example_cells());
    EXPECT_EQ(loaded.board.filled, 24);
}

TEST(BoardReject, DirectoryCannotBeRead) {
    LoadedBoard loaded;
    EXPECT_EQ(SudokuBoard_read_file(loaded.board, "/"), LoadStatus::cannot_read);
}

TEST(BoardReject, ShortFileKeepsTheCellsReadSoFar) {
    LoadedBoard loaded;
    loaded.manager.solution_count = 99;
    ASSERT_EQ(load_raw(loaded, first_values(20)), LoadStatus::too_few_values);
    const std::vector<std::int32_t> cells = loaded.cells();
    const std::vector<std::int32_t> expected = example_cells();
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 20, cells.begin()));
    // Clues among the first 20 values: 1 2 8 9 and 4 5 2 3.
    EXPECT_EQ(loaded.board.filled, 8);
    EXPECT_EQ(loaded.manager.solution_count, 0);
}

// --- Listing and record -----------------------------------------------------

TEST(BoardDisplay, ListsTheExampleExactly) {
    LoadedBoard loaded;
    ASSERT_EQ(load_raw(loaded, EXAMPLE), LoadStatus::ok);
    const std::string listing = sudoku_test::capture_stream(
        [&](std::FILE* out) { SudokuBoard_display(loaded.board, out); });
    EXPECT_EQ(listing, sudoku_test::EXAMPLE_LISTING);
}

TEST(BoardDisplay, SideFourKeepsTheElevenHyphens) {
    LoadedBoard loaded(4);
    ASSERT_EQ(load_raw(loaded, "1 2 3 4  3 4 1 2  2 1 4 3  4 3 0 0\n"), LoadStatus::ok);
    const std::string listing = sudoku_test::capture_stream(
        [&](std::FILE* out) { SudokuBoard_display(loaded.board, out); });
    EXPECT_EQ(listing,
              "SudokuBoard\n-----------\n"
              "  1  2  3  4\n\n  3  4  1  2\n\n  2  1  4  3\n\n  4  3  0  0\n\n");
}

struct SideCase {
    const char* name;
    std::int32_t size;
    std::int32_t box_size;
};
SUDOKU_TEST_CASE_NAME(SideCase)

class BoardConstruct : public ::testing::TestWithParam<SideCase> {};

TEST_P(BoardConstruct, SetsTheBoxSide) {
    LoadedBoard loaded(GetParam().size);
    EXPECT_EQ(loaded.board.size, GetParam().size);
    EXPECT_EQ(loaded.board.box_size, GetParam().box_size);
    EXPECT_EQ(loaded.board.filled, 0);
    EXPECT_EQ(loaded.board.my_manager, &loaded.manager);
}

INSTANTIATE_TEST_SUITE_P(KnownSides, BoardConstruct,
                         ::testing::Values(SideCase{"Four", 4, 2}, SideCase{"Nine", 9, 3},
                                           SideCase{"Sixteen", 16, 4}),
                         sudoku_test::case_name);

TEST(BoardConstructDeathTest, NullManagerFailsItsAssertion) {
    EXPECT_ASSERTION_FAILURE(
        {
            SudokuBoard board;
            SudokuBoard_construct(board, nullptr, 9);
        },
        "common/sudoku\\.cpp:[0-9]+: SudokuBoard_construct: "
        "Assertion `my_manager != NULL' failed\\.");
}

// README quotes this assertion's message as a user reads it: the quote is
// the message, its line number too.
TEST(BoardConstructDeathTest, ReadmeQuotesTheMessageAsPrinted) {
    const std::string readme = sudoku_test::read_file(SUDOKU_SOURCE_DIR "/README.md");
    const std::size_t start = readme.find("``common/sudoku.cpp:");
    ASSERT_NE(start, std::string::npos) << "README.md quotes no assertion of common/sudoku.cpp";
    const std::size_t end = readme.find("``", start + 2);
    ASSERT_NE(end, std::string::npos) << "README.md: the quote is not closed";
    const std::string quote = readme.substr(start + 2, end - start - 2);
    ASSERT_NE(quote.find(": SudokuBoard_construct: Assertion `my_manager != NULL' failed."),
              std::string::npos)
        << "README.md quotes another assertion: " << quote;
    EXPECT_ASSERTION_FAILURE(
        {
            SudokuBoard board;
            SudokuBoard_construct(board, nullptr, 9);
        },
        sudoku_test::regex_escaped(quote));
}

// A side without boxes (nothing in the programs makes one) cannot be read
// or searched. The child reads from memory: a file it made would outlive
// its abort.
TEST(BoardLoadDeathTest, SideWithoutBoxesFailsItsAssertion) {
    std::string text = sudoku_test::empty_board_text(5);
    EXPECT_ASSERTION_FAILURE(
        {
            LoadedBoard loaded(5);
            std::FILE* in = fmemopen(text.data(), text.size(), "r");
            (void)SudokuBoard_read_stream(loaded.board, in);
        },
        "common/sudoku\\.cpp:[0-9]+: SudokuBoard_read_stream: "
        "Assertion `board.box_size \\* board.box_size == n' failed\\.");
}

TEST(BoardLoadDeathTest, RejectedFileEndsTheRunSilentlyWithItsStatus) {
    const TempFile bad(example_with(6, "1"));
    EXPECT_EXIT(
        {
            LoadedBoard loaded;
            SudokuBoard_load(loaded.board, bad.path().c_str());
        },
        ::testing::ExitedWithCode(static_cast<int>(LoadStatus::repeated_clue)), "^$");
}

}  // namespace
