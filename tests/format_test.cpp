// The formats of the counting suite, each read back as it was written and
// each malformed form refused: the split's record, the part names and
// lines, the result lines and the estimate of a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "estimate_record.h"
#include "owned_board.h"
#include "part_line.h"
#include "part_name.h"
#include "result_line.h"
#include "split_record.h"
#include "test_support.h"

namespace {

// One record is written, read back field by field, and its text then serves as the base for single
// edits, each parsed on its own. That the base text parses is what gives the refusals below their
// meaning: a refused edit can be put down to the edit alone.
TEST(SplitRecord, TextRoundTripsAndAnythingElseIsRefused) {
    sudoku::format::SplitRecord record;
    for (std::size_t i = 0; i < record.board.size(); ++i) {
        // The cells run through 0 to 9 again and again, so each allowed value is written at least
        // once. Cell 9 holds 9 and cells 10 and 11 hold 0 and 1, which is the " 9 0 1" that two of
        // the edits below look for.
        record.board[i] = static_cast<std::int32_t>(i % 10);
    }
    record.layout = 5;
    record.depth = 7;
    record.parts = 123456;
    // The digest has to be 64 hex digits in lower case for the record to be read; the edits below
    // try 63 and 65 characters, a capital and a letter past f.
    record.digest = std::string(64, 'a');
    const std::string text = sudoku::format::record_text(record);
    // The version was not set above, so this also pins a fresh record to version 3.
    EXPECT_TRUE(text.starts_with("sudoku-split 3\nboard 0 1 2 3 4 5 6 7 8 9 0 1")) << text;
    // The head is a prefix of the text, byte for byte. Anything worked out from the head can
    // therefore be worked out again from a stored record.
    EXPECT_TRUE(text.starts_with(sudoku::format::record_head(record)));
    EXPECT_EQ(sudoku::format::record_version(text), 3);
    std::string tail = "\nlayout 5\ndepth 7\nparts 123456\nsha256 ";
    tail.append(64, 'a').append("\nend\n");
    EXPECT_TRUE(text.ends_with(tail)) << text;
    const std::optional<sudoku::format::SplitRecord> back = sudoku::format::parse_record(text);
    // ASSERT leaves the test here when nothing was read, because the lines below dereference the
    // optional, which is undefined when it is empty.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->board, record.board);
    EXPECT_EQ(back->layout, 5);
    EXPECT_EQ(back->depth, 7);
    EXPECT_EQ(back->parts, 123456);
    EXPECT_EQ(back->digest, record.digest);
    // Cut short anywhere, or with a field gone wrong, it is no record.
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        // The cuts fall at 0, 7, 14 and so on, so the empty text is among them, and most of the
        // others end in the middle of a line.
        EXPECT_FALSE(sudoku::format::parse_record(text.substr(0, cut)).has_value()) << cut;
    }
    // Replaces the first place where the text has `from` and tells whether the result still
    // parses. `from` has to occur in the text: otherwise find gives npos and replace throws
    // std::out_of_range, which fails the test instead of passing as a refusal.
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return sudoku::format::parse_record(t).has_value();
    };
    // Each field of the record, gone wrong in one way: no record.
    const std::string digest(64, 'a');
    std::string upper = digest;  // (built in place: "A" + a string draws GCC 12's -Wrestrict)
    // A is a hex digit, but the digest is accepted in lower case only, so one digest has one
    // spelling.
    upper[0] = 'A';
    std::string not_hex = digest;
    // g is the first letter past the hex digits; the length stays 64, so the character alone is
    // the reason to refuse.
    not_hex[0] = 'g';
    // Each pair makes one change to a fresh copy of the text. The rows cover the version, misspelt
    // or missing fields, values out of range or not numbers, the digest, and the closing line with
    // nothing allowed after it. The two board rows turn cell 9 into -1 and 10, one step outside 0
    // to 9 on either side.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"sudoku-split 3", "sudoku-split 1"},
             {"sudoku-split 3", "sudoku-split 4"},
             {"sudoku-split 3", "sudoku-split 2"},  // a layout line in a record of 2
             {"layout 5", "layouts 5"},
             {"layout 5", "layout 12"},
             {"layout 5", "layout -1"},
             {"layout 5\n", ""},
             {"sudoku-split", "sudoku-spilt"},
             {"board 0", "boards 0"},
             {" 9 0 1", " -1 0 1"},
             {" 9 0 1", " 10 0 1"},
             {"depth 7", "dept 7"},
             {"depth 7", "depth x"},
             {"depth 7", "depth -1"},
             {"depth 7", "depth 82"},
             {"parts 123456", "part 123456"},
             {"parts 123456", "parts -1"},
             {"sha256 ", "sha-256 "},
             {digest, digest.substr(1)},
             {digest, digest + "a"},
             {digest, upper},
             {digest, not_hex},
             {"\nend\n", "\nfin\n"},
             {"\nend\n", "\nend\nmore\n"},
         }) {
        EXPECT_FALSE(edited(from, to)) << from << " -> " << to;
    }
    // The upper ends are inclusive: a depth of 81, the number of cells, is read where 82 was
    // refused above, and layout 11 is read where 12 was refused. When a limit moves, both the
    // refused and the accepted row have to move with it.
    EXPECT_TRUE(edited("depth 7", "depth 81"));
    EXPECT_TRUE(edited("layout 5", "layout 11"));

    // Version 2, as earlier splits left it: no layout line, read as layout
    // 0, and its head (which its id covers) written again as it was.
    sudoku::format::SplitRecord old = record;
    old.version = 2;
    // A record of version 2 has no line to hold a layout, so the copied 5 has to go back to 0 for
    // the record to match what is read back.
    old.layout = 0;
    const std::string old_text = sudoku::format::record_text(old);
    EXPECT_TRUE(old_text.starts_with("sudoku-split 2\nboard 0 1 2")) << old_text;
    EXPECT_EQ(old_text.find("layout"), std::string::npos) << old_text;
    const std::optional<sudoku::format::SplitRecord> old_back =
        sudoku::format::parse_record(old_text);
    ASSERT_TRUE(old_back.has_value());
    EXPECT_EQ(old_back->version, 2);
    EXPECT_EQ(old_back->layout, 0);
    // Comparing the heads covers the fields in them at once and shows that reading an old record
    // does not turn it into version 3.
    EXPECT_EQ(sudoku::format::record_head(*old_back), sudoku::format::record_head(old));
    // The version is read from the first line alone, whether or not the record can be parsed: 1
    // and 12 are reported as they stand, though neither text is a full record. 0 means that no
    // version was found, so a sign, a letter, a missing number, another first word and an empty
    // text give the same answer.
    for (const auto& [first_line, version] :
         std::vector<std::pair<std::string, int>>{{"sudoku-split 1\n", 1},
                                                  {"sudoku-split 12\nx", 12},
                                                  {"sudoku-split x\n", 0},
                                                  {"sudoku-split -1\n", 0},
                                                  {"sudoku-split\n", 0},
                                                  {"other 2\n", 0},
                                                  {"", 0}}) {
        EXPECT_EQ(sudoku::format::record_version(first_line), version) << first_line;
    }
}

// A split into shards: version 4, its state version and its shards in the
// record's head (so in its id); read back, and refused with a field gone
// wrong, with depth or parts that are not those of shards, or as version
// 3 (no shards in a split by cells); a record of version 3 still read.
TEST(SplitRecord, AShardSplitIsVersionFourAndAnOlderOneStillRead) {
    sudoku::format::SplitRecord record;
    // The version has to be set by hand, since a fresh record is one of version 3, which has no
    // lines for states and shards.
    record.version = sudoku::format::SplitRecord::SHARD_RECORD_VERSION;
    record.board[4] = 7;
    record.layout = 9;
    record.states = 2;
    record.shards = 7;
    // In a split by shards each shard is one part, so the two counts must agree, and depth stays
    // at its starting 0. The edits below break each of these rules in turn.
    record.parts = 7;
    record.digest = std::string(64, 'b');
    const std::string head = sudoku::format::record_head(record);
    EXPECT_TRUE(head.starts_with("sudoku-split 4\nboard 0 0 0 0 7 0")) << head;
    // The states and shards lines stand between layout and depth, in this order; the edit that
    // swaps them is refused.
    EXPECT_TRUE(head.ends_with("\nlayout 9\nstates 2\nshards 7\ndepth 0\nparts 7\n")) << head;
    const std::string text = sudoku::format::record_text(record);
    const std::optional<sudoku::format::SplitRecord> back = sudoku::format::parse_record(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_TRUE(back->is_shards());
    EXPECT_EQ(back->version, 4);
    EXPECT_EQ(back->layout, 9);
    EXPECT_EQ(back->states, 2);
    EXPECT_EQ(back->shards, 7);
    EXPECT_EQ(back->parts, 7);
    EXPECT_EQ(sudoku::format::record_head(*back), head);
    // Returns the record itself rather than a yes or no, because some edits below are meant to be
    // accepted and have their heads compared. As before, `from` has to occur in the text.
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return sudoku::format::parse_record(t);
    };
    // The rows that change depth, parts or shards alone leave each line well formed, so the
    // refusal comes from the fields not fitting together: with 7 shards, for example, 8 parts is
    // no record although 8 is a valid number.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"sudoku-split 4", "sudoku-split 3"},
             {"sudoku-split 4", "sudoku-split 5"},
             {"states 2\n", ""},
             {"shards 7\n", ""},
             {"states 2", "states 0"},
             {"states 2", "states x"},
             {"shards 7", "shards 1"},
             {"shards 7", "shards 65537"},
             {"states 2\nshards 7", "shards 7\nstates 2"},
             {"depth 0", "depth 1"},
             {"parts 7", "parts 8"},
             {"shards 7", "shards 8"}}) {
        EXPECT_FALSE(edited(from, to).has_value()) << from << " -> " << to;
    }
    // Another state version or count of shards is another head, so
    // another id.
    EXPECT_NE(sudoku::format::record_head(*edited("states 2", "states 3")), head);
    // Shards and parts have to change in one replacement that spans three lines, because changing
    // either alone gives a record that is refused.
    const std::optional<sudoku::format::SplitRecord> more =
        edited("shards 7\ndepth 0\nparts 7", "shards 8\ndepth 0\nparts 8");
    ASSERT_TRUE(more.has_value());
    EXPECT_NE(sudoku::format::record_head(*more), head);
    // A split by cells is still written and read as version 3.
    sudoku::format::SplitRecord cells;
    cells.layout = 9;
    cells.depth = 2;
    cells.parts = 8;
    cells.digest = record.digest;
    const std::string cells_text = sudoku::format::record_text(cells);
    EXPECT_TRUE(cells_text.starts_with("sudoku-split 3\n")) << cells_text;
    EXPECT_EQ(cells_text.find("shards"), std::string::npos) << cells_text;
    const std::optional<sudoku::format::SplitRecord> cells_back =
        sudoku::format::parse_record(cells_text);
    ASSERT_TRUE(cells_back.has_value());
    EXPECT_FALSE(cells_back->is_shards());
    EXPECT_EQ(cells_back->depth, 2);
}

// A part's line is read back as the name and the values it was written
// from.
TEST(PartLine, IsReadBackAsItIsWritten) {
    sudoku::counting::OwnedBoard owned;
    // A whole grid (row r shifted by 3r + r / 3), every fifth cell open.
    for (std::size_t i = 0; i < sudoku::format::PART_LINE_CELLS; ++i) {
        const std::size_t r = i / 9;
        // Two worked cells: cell 9 is row 1, column 0, so (3 + 0 + 0) % 9 + 1 = 4; cell 79 is row
        // 8, column 7, so (24 + 2 + 7) % 9 + 1 = 7. Cells 0, 5, 10 and so on up to 80 are open and
        // written as 0. The start and end of the line checked below follow from this.
        owned.board.cells[i] =
            i % 5 == 0 ? 0 : static_cast<std::int32_t>((r * 3 + r / 3 + i % 9) % 9 + 1);
    }
    std::string text;
    sudoku::format::append_part_line(text, "part-0042.txt", owned.board);
    ASSERT_TRUE(text.ends_with(" 7 0\n")) << text;  // the last two cells: 79 and 80
    EXPECT_TRUE(text.starts_with("part-0042.txt 0 2 3 4 5 0 7 8 9 4 0 ")) << text;
    // The writer ends the line with a newline, while the readers take a line without one, so the
    // last character is dropped first.
    const std::string line = text.substr(0, text.size() - 1);
    EXPECT_EQ(sudoku::format::part_line_name(line), "part-0042.txt");
    // Its reader: batch_solver's, as it reads every board line.
    sudoku::counting::OwnedBoard back;
    std::string name;
    std::string spec;
    ASSERT_EQ(sudoku::batch::read_board_line(back.board, line, name, spec), LoadStatus::ok);
    // The line was written without an "@" word between the name and the cells, so the spec comes
    // back empty.
    EXPECT_EQ(spec, "");
    EXPECT_EQ(name, "part-0042.txt");
    for (std::size_t i = 0; i < sudoku::format::PART_LINE_CELLS; ++i) {
        EXPECT_EQ(back.board.cells[i], owned.board.cells[i]) << i;
    }
    // The same from the cells alone, as count_results writes the lines.
    std::string from_cells;
    sudoku::format::append_part_line(from_cells, "part-0042.txt", owned.board.cells.get());
    EXPECT_EQ(from_cells, text);
}

// One row: a file name, the number of parts in its split, and the part it should be read as. The
// split's size belongs to the question, because it sets how many digits a name must have.
struct PartNameCase {
    const char* name;
    std::int64_t parts;
    std::string text;
    std::int64_t number;  // the part it names; 0: none
};
SUDOKU_TEST_CASE_NAME(PartNameCase)

class PartName : public ::testing::TestWithParam<PartNameCase> {};

TEST_P(PartName, IsReadAsItIsWrittenAndNothingElse) {
    const PartNameCase& row = GetParam();
    EXPECT_EQ(sudoku::format::part_number(row.text, row.parts), row.number);
    // Writing is checked just for rows that name a part; 0 stands for "no part" and has no name to
    // compare with. For the others, reading and writing have to be exact inverses.
    if (row.number != 0) {
        EXPECT_EQ(sudoku::format::part_name(row.number, row.parts), row.text);
    }
}

// The number is padded to as many digits as the count of parts has: 8 parts give "part-3.txt", 10
// give "part-01.txt" and 1144 give "part-0042.txt". "part-42.txt" is refused in a split of 1144
// although 42 is in range, so a part has one name and no second spelling. Numbers run from 1 to
// the count itself: 0 and 13 of 12 are refused, 1144 of 1144 is read.
INSTANTIATE_TEST_SUITE_P(Names, PartName,
                         ::testing::Values(PartNameCase{"OneDigit", 8, "part-3.txt", 3},
                                           PartNameCase{"PaddedToTheWidthOfTheParts", 1144,
                                                        "part-0042.txt", 42},
                                           PartNameCase{"TheLast", 1144, "part-1144.txt", 1144},
                                           PartNameCase{"TheFirstOfTen", 10, "part-01.txt", 1},
                                           PartNameCase{"AnotherWidth", 1144, "part-42.txt", 0},
                                           PartNameCase{"Zero", 12, "part-00.txt", 0},
                                           PartNameCase{"AboveTheSplit", 12, "part-13.txt", 0},
                                           PartNameCase{"OtherPrefix", 12, "pact-03.txt", 0},
                                           PartNameCase{"OtherSuffix", 12, "part-03.tsv", 0},
                                           PartNameCase{"DigitThenALetter", 12, "part-1a.txt", 0},
                                           PartNameCase{"ASign", 12, "part-+3.txt", 0},
                                           PartNameCase{"Empty", 12, "", 0}),
                         sudoku_test::case_name);

// A stored line and a recount's line, as batch_solver writes them, read
// back field by field.
TEST(ResultLine, IsReadAsItIsWritten) {
    using sudoku::format::ResultLine;
    std::string text;
    // The five fields in order are name, result, id, check and host, joined by tabs and closed by
    // a newline. The parser takes the line without that newline, hence the substr below.
    sudoku::format::append_result_line(text, {"part-07.txt", "946", "3f9e", "00ff", "host1"});
    EXPECT_EQ(text, "part-07.txt\t946\t3f9e\t00ff\thost1\n");
    std::optional<ResultLine> back =
        sudoku::format::parse_result_line(std::string_view(text).substr(0, text.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, "part-07.txt");
    EXPECT_EQ(back->result, "946");
    EXPECT_EQ(back->id, "3f9e");
    EXPECT_EQ(back->check, "00ff");
    EXPECT_EQ(back->host, "host1");
    EXPECT_EQ(sudoku::format::result_count(back->result), sudoku::counting::UInt128(946));

    // The writer appends, so the first line has to be cleared before the next whole-text
    // comparison.
    text.clear();
    // With id, check and host empty, the writer stops after the result and leaves no trailing
    // tabs. This gives the short form of two fields, which the parser reads back with the last
    // three empty.
    sudoku::format::append_result_line(text, {"7", sudoku::format::failed_result(4), "", "", ""});
    EXPECT_EQ(text, "7\tFAILED status 4\n");
    back = sudoku::format::parse_result_line(std::string_view(text).substr(0, text.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, "7");
    EXPECT_TRUE(back->id.empty() && back->check.empty() && back->host.empty());
    // A result is either a count or a failure: "FAILED status 4" gives the status 4 here and no
    // count on the next line.
    EXPECT_EQ(sudoku::format::result_failure(back->result), 4);
    EXPECT_FALSE(sudoku::format::result_count(back->result).has_value());
}

struct ResultLineCase {
    const char* name;
    const char* line;
};
SUDOKU_TEST_CASE_NAME(ResultLineCase)

class ResultLineRefused : public ::testing::TestWithParam<ResultLineCase> {};

TEST_P(ResultLineRefused, IsNoResultLine) {
    EXPECT_FALSE(sudoku::format::parse_result_line(GetParam().line).has_value());
}

// A line has two fields or five; one, three, four and six are refused. An empty field is refused
// as well, even where the number of tabs is right: "AnEmptyHost" has its four tabs but nothing
// after the last.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultLineRefused,
    ::testing::Values(ResultLineCase{"Empty", ""}, ResultLineCase{"OneField", "part-1.txt"},
                      ResultLineCase{"ThreeFields", "part-1.txt\t5\tid"},
                      ResultLineCase{"FourFields", "part-1.txt\t5\tid\tcheck"},
                      ResultLineCase{"SixFields", "part-1.txt\t5\tid\tcheck\thost\tmore"},
                      ResultLineCase{"AnEmptyName", "\t5\tid\tcheck\thost"},
                      ResultLineCase{"AnEmptyResult", "part-1.txt\t\tid\tcheck\thost"},
                      ResultLineCase{"AnEmptyHost", "part-1.txt\t5\tid\tcheck\t"}),
    sudoku_test::case_name);

// What one result text should give from each of the two readers. At most one of `count` and
// `failure` is set in a row; where both are nullopt, the text is neither and both readers must say
// so.
struct ResultValueCase {
    const char* name;
    const char* result;
    std::optional<sudoku::counting::UInt128> count;
    std::optional<std::int32_t> failure;
};
SUDOKU_TEST_CASE_NAME(ResultValueCase)

class ResultValue : public ::testing::TestWithParam<ResultValueCase> {};

TEST_P(ResultValue, IsACountAFailureOrNeither) {
    const ResultValueCase& row = GetParam();
    EXPECT_EQ(sudoku::format::result_count(row.result), row.count);
    EXPECT_EQ(sudoku::format::result_failure(row.result), row.failure);
}

// The rows sit on both sides of each limit. UInt128 takes its high half first: 361 * 2^64 +
// 11629141411924803584 = 6670903752021072936960. The largest count is 2^128 - 1, and one more
// gives nothing instead of wrapping to 0. A status likewise ends at 2147483647. Leading zeros are
// read in a count, but a sign, a trailing blank or another case of the letters is not.
INSTANTIATE_TEST_SUITE_P(
    Results, ResultValue,
    ::testing::Values(
        ResultValueCase{"Zero", "0", 0, std::nullopt},
        ResultValueCase{"LeadingZeros", "007", 7, std::nullopt},
        ResultValueCase{"Past2To63", "9223372036854775808", std::uint64_t{1} << 63, std::nullopt},
        ResultValueCase{"AllGrids", "6670903752021072936960",
                        sudoku::counting::UInt128(361, 11629141411924803584ULL), std::nullopt},
        ResultValueCase{"TheLargestCount", "340282366920938463463374607431768211455",
                        sudoku::counting::UInt128(~std::uint64_t{0}, ~std::uint64_t{0}),
                        std::nullopt},
        ResultValueCase{"PastTheLargestCount", "340282366920938463463374607431768211456",
                        std::nullopt, std::nullopt},
        ResultValueCase{"ASign", "+5", std::nullopt, std::nullopt},
        ResultValueCase{"ABlank", "5 ", std::nullopt, std::nullopt},
        ResultValueCase{"AFailure", "FAILED status 7", std::nullopt, 7},
        ResultValueCase{"TheLargestStatus", "FAILED status 2147483647", std::nullopt, INT32_MAX},
        ResultValueCase{"PastTheLargestStatus", "FAILED status 2147483648", std::nullopt,
                        std::nullopt},
        ResultValueCase{"AFailureWithoutStatus", "FAILED status ", std::nullopt, std::nullopt},
        ResultValueCase{"AFailureOfANegativeStatus", "FAILED status -1", std::nullopt,
                        std::nullopt},
        ResultValueCase{"OtherCase", "failed status 7", std::nullopt, std::nullopt}),
    sudoku_test::case_name);

// The estimate of a run is read back as it was written, to the last bit
// of each number; cut short, or with any one field gone wrong, it is none.
// A board of one full band and nothing below, for a check part's cells.
std::array<std::int32_t, 81> full_band_below_nothing() {
    std::array<std::int32_t, 81> cells{};
    for (std::size_t i = 0; i < 27; ++i) {
        // Row 0 is 1 to 9, and each row below is shifted by three: cell 9 gives (3 + 0) % 9 + 1 =
        // 4, cell 18 gives 7. So no digit repeats in a row, column or box of the band. Cells 27 to
        // 80 keep the 0 of the empty braces.
        cells[i] = static_cast<std::int32_t>((i / 9 * 3 + i % 9) % 9 + 1);
    }
    return cells;
}

TEST(EstimateRecord, IsReadAsItIsWrittenAndNothingElse) {
    using sudoku::format::EstimateRecord;
    using sudoku::format::parse_estimate;
    // Each triple is a mean, then the low and high ends of its interval, and the mean has to lie
    // within them for the text to be read back. The numbers run from 0 to 2e300 and include ones
    // with no short exact binary form, such as 0.1, so a writer that rounds would show.
    const EstimateRecord record{.completions = {6.64e21, 0.1, 1.0 / 3 * 3e22},
                                .steps = {123456789.5, 0, 2e300},
                                .steps_a_second = 41234567.25,
                                .slots = 15,
                                .exact = false,
                                .count = std::nullopt,
                                .band = true,
                                .time = {0.5, 0.5, 3e14},
                                .checks = {},
                                .check_seed = std::nullopt,
                                .check_steps = 0};
    const std::string text = sudoku::format::estimate_text(record);
    // Numbers are written with up to 17 significant digits, enough to get the same double back:
    // 0.1 becomes 0.10000000000000001, while 6.64e+21 needs no more digits than it has.
    EXPECT_TRUE(text.starts_with("sudoku-estimate 3\ncompletions 6.64e+21 0.10000000000000001 "))
        << text;
    EXPECT_TRUE(
        text.ends_with("\nrate 41234567.25\nslots 15\nexact 0\ncount -\nengine band\n"
                       "time 0.5 0.5 300000000000000\nchecks 0 - 0\nend\n"))
        << text;
    const std::optional<EstimateRecord> back = parse_estimate(text);
    ASSERT_TRUE(back.has_value()) << text;
    // The doubles are compared with EXPECT_EQ and no tolerance, since the text has to give back
    // each of them exactly.
    EXPECT_EQ(back->completions.mean, record.completions.mean);
    EXPECT_EQ(back->completions.low, record.completions.low);
    EXPECT_EQ(back->completions.high, record.completions.high);
    EXPECT_EQ(back->steps.mean, record.steps.mean);
    EXPECT_EQ(back->steps.low, record.steps.low);
    EXPECT_EQ(back->steps.high, record.steps.high);
    EXPECT_EQ(back->steps_a_second, record.steps_a_second);
    EXPECT_EQ(back->slots, 15);
    EXPECT_FALSE(back->exact);
    EXPECT_FALSE(back->count.has_value());
    EXPECT_TRUE(back->band);
    EXPECT_EQ(back->time.high, 3e14);

    // An exact count past 2^53 (the first row fixed) is kept whole, beside
    // its double.
    const EstimateRecord exact{
        .completions = {1.8383222420692992e16, 1.8383222420692992e16, 1.8383222420692992e16},
        .steps = {0, 0, 0},
        .steps_a_second = 1,
        .slots = 1,
        .exact = true,
        .count = sudoku::counting::UInt128(18383222420692993),
        .band = true,
        .time = {2.5, 2.5, 2.5},
        .checks = {{"check-1", {1, 4}, full_band_below_nothing(), sudoku::counting::UInt128(946)},
                   {"check-2", {1, 4}, {}, sudoku::counting::UInt128(0)}},
        .check_seed = 77,
        .check_steps = 3000};
    const std::string exact_text = sudoku::format::estimate_text(exact);
    const std::optional<EstimateRecord> exact_back = parse_estimate(exact_text);
    ASSERT_TRUE(exact_back.has_value()) << exact_text;
    EXPECT_TRUE(exact_back->exact);
    // Between 2^54 and 2^55 doubles are 4 apart, so 18383222420692993 as a double becomes
    // 18383222420692992, the mean given above. The final 3 survives only because the count has a
    // line of its own and is read as an integer.
    EXPECT_EQ(exact_back->count, sudoku::counting::UInt128(18383222420692993));
    EXPECT_NE(exact_text.find("\ncount 18383222420692993\n"), std::string::npos) << exact_text;
    // The cells of an empty board as a part line has them, 81 times " 0"; check-2 was given empty
    // braces for its cells.
    const std::string zeros = [] {
        std::string text;
        for (int i = 0; i < 81; ++i) {
            text += " 0";
        }
        return text;
    }();
    // A check line is the count followed by a part line: the name, the "@band:1:4" word for the
    // spec {1, 4}, then the 81 cells.
    EXPECT_NE(exact_text.find("\nchecks 2 77 3000\ncheck 946 check-1 @band:1:4 1 2 3 4 5 6 7 8 9 "),
              std::string::npos)
        << exact_text;
    EXPECT_TRUE(exact_text.ends_with("\ncheck 0 check-2 @band:1:4" + zeros + "\nend\n"))
        << exact_text;
    ASSERT_EQ(exact_back->checks.size(), 2U);
    EXPECT_EQ(exact_back->checks[1].name, "check-2");
    EXPECT_EQ(exact_back->checks[1].spec, (sudoku::format::PartSpec{1, 4}));
    EXPECT_EQ(exact_back->checks[0].cells, full_band_below_nothing());
    EXPECT_EQ(exact_back->checks[0].count, sudoku::counting::UInt128(946));
    EXPECT_EQ(exact_back->check_seed, 77U);
    EXPECT_EQ(exact_back->check_steps, 3000);
    // Exact and count go together; check parts only with an exact count;
    // as many check lines as said, each a count and a part line with its
    // "@" word; a seed unless none were asked.
    const auto exact_edited = [&](const std::string& from, const std::string& to) {
        std::string t = exact_text;
        t.replace(t.find(from), from.size(), to);
        return parse_estimate(t).has_value();
    };
    EXPECT_FALSE(exact_edited("count 18383222420692993", "count -"));
    // The two check lines are still there, so saying 3 leaves one missing and saying 1 leaves one
    // too many; both are refused.
    EXPECT_FALSE(exact_edited("checks 2 77", "checks 3 77"));
    EXPECT_FALSE(exact_edited("checks 2 77", "checks 1 77"));
    EXPECT_FALSE(exact_edited("checks 2 77 3000", "checks 2 - 3000"));
    EXPECT_FALSE(exact_edited("checks 2 77 3000", "checks 2 77"));
    // A seed with a leading zero is refused, although its value would be the same 77.
    EXPECT_FALSE(exact_edited("checks 2 77 3000", "checks 2 077 3000"));
    EXPECT_FALSE(exact_edited("check 946 check-1 @band:1:4", "check 946 check-1"));
    // This gives both check lines the name check-2, so it is the repeated name that is refused.
    EXPECT_FALSE(exact_edited("check 946 check-1", "check 946 check-2"));
    EXPECT_FALSE(exact_edited("check 946 ", "check 94x "));
    EXPECT_FALSE(exact_edited("check 946 ", "check  "));
    // The edit puts in a 3 ahead of the one already there, which makes 82 cells where a board has
    // 81.
    EXPECT_FALSE(exact_edited("@band:1:4 1 2", "@band:1:4 1 2 3"));
    // Version 2, without check parts, is read as it was.
    std::string version2 = exact_text;
    // Takes out everything from the checks line up to the closing "end", so both check lines go
    // with it; version 2 ends its fields at the time line.
    version2.replace(version2.find("checks 2"), version2.find("end\n") - version2.find("checks 2"),
                     "");
    // 17 is the length of "sudoku-estimate 3", so just the first line changes.
    version2.replace(0, 17, "sudoku-estimate 2");
    const std::optional<EstimateRecord> back2 = parse_estimate(version2);
    ASSERT_TRUE(back2.has_value()) << version2;
    EXPECT_TRUE(back2->checks.empty());
    EXPECT_EQ(back2->count, exact.count);

    // Version 1, as an earlier board_estimate left it: the plain search's,
    // its time by steps and rate, its exact count the double's.
    const std::optional<EstimateRecord> old = parse_estimate(
        "sudoku-estimate 1\ncompletions 946 946 946\nsteps 5700384 5700384 5700384\n"
        "rate 10000000\nslots 1\nexact 1\nend\n");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->count, sudoku::counting::UInt128(946));
    EXPECT_FALSE(old->band);
    // Version 1 has no time line, so the time is worked out from the others: 5700384 steps at
    // 10000000 a second make 0.5700384 seconds. The value comes from a division, hence a
    // comparison that allows for rounding.
    EXPECT_DOUBLE_EQ(old->time.mean, 0.5700384);

    // Every length is tried here, down to the text that lacks nothing but its last newline, so
    // that newline is required too.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(parse_estimate(text.substr(0, cut)).has_value()) << cut;
    }
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return parse_estimate(t).has_value();
    };
    // Besides wrong words and values, the rows hold the form to one exact layout: a doubled or
    // trailing blank, a repeated, missing or swapped line, and text after "end" are each refused.
    // inf, nan, negative numbers and even -0 are no estimate. Two rows are well formed line by
    // line but contradict themselves: a mean of 2e+22 above its high end of 1e+22, and "exact 1"
    // without a count.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"sudoku-estimate 3", "sudoku-estimate 4"},
             {"sudoku-estimate 3", "sudoku-estimate 0"},
             {"sudoku-estimate 3", "sudoku-estimates 3"},
             {"sudoku-estimate 3", "sudoku-estimate 2"},  // version 3's checks in a 2
             {"sudoku-estimate 3", "sudoku-estimate 1"},  // version 2's fields in a 1
             {"checks 0 - 0", "checks 0 5 0"},            // not exact, a seed
             {"count -", "count 12"},                     // a count, not exact
             {"count -", "count x"},
             {"count -\n", ""},
             {"engine band", "engine fast"},
             {"time 0.5 0.5", "time 0.4 0.5"},  // below its interval
             {"time 0.5 0.5 300000000000000\n", "\n"},
             {"completions 6.64e+21", "completion 6.64e+21"},
             {"completions 6.64e+21", "completions -6.64e+21"},
             {"completions 6.64e+21", "completions inf"},
             {"completions 6.64e+21", "completions nan"},
             {"completions 6.64e+21", "completions 6.64e+21x"},
             {"completions 6.64e+21", "completions  6.64e+21"},
             {"completions 6.64e+21", "completions 2e+22"},  // above its interval
             {"0.10000000000000001", "-0"},
             {"2.0000000000000001e+300\n", "2.0000000000000001e+300 7\n"},
             {"2.0000000000000001e+300\n", "\n"},
             {"rate 41234567.25", "rate 0"},
             {"rate 41234567.25", "rate"},
             {"rate 41234567.25", "rate 1 2"},
             {"slots 15", "slots 0"},
             {"slots 15", "slots 1000001"},
             {"slots 15", "slots -1"},
             {"slots 15", "slots 1.5"},
             {"exact 0", "exact 2"},
             {"exact 0", "exact 1"},  // an exact record of intervals
             {"exact 0\n", "exact 0\nexact 0\n"},
             {"\nend\n", "\nend \n"},
             {"\nrate 41234567.25", "\nrate 41234567.25 "},
             {"2.0000000000000001e+300\n", "2.0000000000000001e+300 \n"},
             {"\nend\n", "\nend\nmore\n"},
             {"rate 41234567.25\nslots 15\n", "slots 15\nrate 41234567.25\n"},
         }) {
        EXPECT_FALSE(edited(from, to)) << from << " -> " << to;
    }
    // Slots run from 1 to 1000000 with both ends included; 0 and 1000001 were refused above.
    EXPECT_TRUE(edited("slots 15", "slots 1000000"));
}

// The time on the record's slots: rounded up to whole seconds, and bounded
// where it no longer means anything but "never".
TEST(EstimateRecord, SecondsOnItsSlots) {
    // Slots stay at 4 and the loop below changes just the time, which is given in seconds on one
    // core.
    sudoku::format::EstimateRecord record{.completions = {},
                                          .steps = {},
                                          .steps_a_second = 1e6,
                                          .slots = 4,
                                          .exact = false,
                                          .count = std::nullopt,
                                          .band = false,
                                          .time = {},
                                          .checks = {},
                                          .check_seed = std::nullopt,
                                          .check_steps = 0};
    for (const auto& [one_core, seconds] : std::vector<std::pair<double, std::int64_t>>{
             {0, 0}, {1e-6, 1}, {4, 1}, {4.000004, 2}, {4e3, 1000}, {6.67e15, 1000000000000}}) {
        // Mean, low and high get the same value, so the record stays one whose mean lies within
        // its interval. The seconds are the time divided by 4 and rounded up: 4 gives 1, 4.000004
        // gives 1.000001 and so 2, and 1e-6 gives 1 while 0 stays 0. 6.67e15 would give about
        // 1.67e15 and is held at 1000000000000.
        record.time = {one_core, one_core, one_core};
        EXPECT_EQ(sudoku::format::estimate_seconds_on_slots(record), seconds) << one_core;
    }
}

}  // namespace
