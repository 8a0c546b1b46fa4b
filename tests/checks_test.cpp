// The check parts and their formats in-process: what a check part is (a
// sub-board of a completion of the board, cut in the engine's fill order,
// that the plain search counts within its bound), the same for the same
// seed; the part line's engine "@" word; the check record and the end record,
// each read back and each malformed form refused.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "check_record.h"
#include "checks.h"
#include "layout.h"
#include "part_check.h"
#include "part_line.h"
#include "plain_count.h"
#include "state_version.h"
#include "test_support.h"
#include "total_record.h"
#include "uint128.h"

namespace {

using sudoku::checks::CheckPart;
using Cells = std::array<std::int32_t, 81>;

Cells cells_of(const std::string& digits) {
    Cells cells{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i] = digits[i] == '.' ? 0 : digits[i] - '0';
    }
    return cells;
}

// examples/example.txt: 946 completions, some 5.7 million plain steps.
const Cells EXAMPLE = cells_of(
    "12.....89"
    "45.....23"
    "...1.3..."
    "..4...8.."
    "........."
    "..1...5.."
    "...6.8..."
    "67.....45"
    "91.....78");

struct GeneratorCase {
    const char* name;
    Cells board;
    std::int32_t layout;
    std::int64_t steps;
};
SUDOKU_TEST_CASE_NAME(GeneratorCase)

class CheckParts : public ::testing::TestWithParam<GeneratorCase> {};

// Each check part keeps the board's clues, fixes a prefix of the board's
// open cells in the layout's row order (the engine's fill order) to the
// values of one completion, and is counted by the plain search within the
// bound, with at least that completion; one cell fewer would not be.
TEST_P(CheckParts, AreSubBoardsOfACompletionCutInFillOrder) {
    const GeneratorCase& c = GetParam();
    const std::vector<CheckPart> parts =
        sudoku::checks::make_check_parts(c.board, c.layout, 5, 42, c.steps);
    ASSERT_EQ(parts.size(), 5u);
    std::vector<std::int32_t> order;
    for (std::int32_t turned = 0; turned < 81; ++turned) {
        const std::int32_t cell = sudoku::counting::layout_source(c.layout, turned);
        if (c.board[static_cast<std::size_t>(cell)] == 0) {
            order.push_back(cell);
        }
    }
    for (const CheckPart& part : parts) {
        SCOPED_TRACE(part.name);
        EXPECT_TRUE(sudoku::checks::is_sub_board(part.cells, c.board));
        EXPECT_EQ(part.spec,
                  (sudoku::format::PartSpec{sudoku::counting::BAND_STATE_VERSION, c.layout}));
        std::size_t fixed = 0;
        while (fixed < order.size() && part.cells[static_cast<std::size_t>(order[fixed])] != 0) {
            fixed += 1;
        }
        for (std::size_t i = fixed; i < order.size(); ++i) {
            EXPECT_EQ(part.cells[static_cast<std::size_t>(order[i])], 0) << "not a prefix: " << i;
        }
        const auto counted = sudoku::counting::plain_count(part.cells, c.steps);
        ASSERT_TRUE(counted.has_value());
        EXPECT_GE(counted->completions, 1);
        if (fixed > 0) {
            Cells one_fewer = part.cells;
            one_fewer[static_cast<std::size_t>(order[fixed - 1])] = 0;
            EXPECT_FALSE(sudoku::counting::plain_count(one_fewer, c.steps).has_value())
                << "more cells fixed than the bound needs";
        }
    }
    // The same seed, the same parts; another, others.
    const std::vector<CheckPart> again =
        sudoku::checks::make_check_parts(c.board, c.layout, 5, 42, c.steps);
    const std::vector<CheckPart> other =
        sudoku::checks::make_check_parts(c.board, c.layout, 5, 43, c.steps);
    bool differ = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(again[i].cells, parts[i].cells);
        EXPECT_EQ(again[i].name, "check-" + std::to_string(i + 1));
        differ = differ || other[i].cells != parts[i].cells;
    }
    EXPECT_TRUE(differ);
}

INSTANTIATE_TEST_SUITE_P(Boards, CheckParts,
                         ::testing::Values(GeneratorCase{"ExampleAsGiven", EXAMPLE, 0, 50000},
                                           GeneratorCase{"ExampleTransposedBandsTurned", EXAMPLE, 9,
                                                         20000},
                                           GeneratorCase{"EmptyBoard", Cells{}, 4, 50000},
                                           GeneratorCase{"ExampleSmallBound", EXAMPLE, 3, 300}),
                         sudoku_test::case_name);

// A board with no completion has no check part; a board the plain search
// counts within the bound is its own check part.
TEST(CheckParts, OfABoardWithoutCompletionNoneAndOfASmallBoardItself) {
    // Row 0 holds 1 to 8, and column 8 a 9 further down: its last cell has
    // no value left, though no clue repeats.
    Cells none{};
    for (std::int32_t c = 0; c < 8; ++c) {
        none[static_cast<std::size_t>(c)] = c + 1;
    }
    none[4 * 9 + 8] = 9;
    ASSERT_EQ(sudoku::counting::plain_count(none, 1 << 20)->completions, 0);
    EXPECT_TRUE(sudoku::checks::make_check_parts(none, 0, 3, 1, 50000).empty());
    const auto whole = sudoku::counting::plain_count(EXAMPLE, 1 << 30);
    ASSERT_TRUE(whole.has_value());
    const std::vector<CheckPart> itself =
        sudoku::checks::make_check_parts(EXAMPLE, 0, 1, 1, whole->steps);
    ASSERT_EQ(itself.size(), 1u);
    EXPECT_EQ(itself[0].cells, EXAMPLE);
}

// The bound of a run's check parts: a share of its time, within its least
// and most.
TEST(CheckParts, TheirBoundFollowsTheRunsTime) {
    using sudoku::checks::check_steps_for;
    EXPECT_EQ(check_steps_for(0, 8e6, 4), sudoku::checks::CHECK_STEPS_AT_LEAST);
    EXPECT_EQ(check_steps_for(1e6, 8e6, 4), sudoku::checks::CHECK_STEPS);
    const std::int64_t one = check_steps_for(1.5, 8e6, 4);
    EXPECT_GT(one, sudoku::checks::CHECK_STEPS_AT_LEAST);
    EXPECT_LT(one, sudoku::checks::CHECK_STEPS);
    EXPECT_NEAR(static_cast<double>(check_steps_for(1.5, 8e6, 2)), 2.0 * static_cast<double>(one),
                2);
    EXPECT_NEAR(static_cast<double>(check_steps_for(0.75, 8e6, 4)), static_cast<double>(one) / 2,
                2);
}

// The plain search's bound: the count within it, nothing past it, and a
// board whose clues repeat has no completion.
TEST(PlainCount, CountsWithinItsBoundOnly) {
    const auto whole = sudoku::counting::plain_count(EXAMPLE, 1 << 30);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->completions, 946);
    EXPECT_FALSE(sudoku::counting::plain_count(EXAMPLE, whole->steps - 1).has_value());
    EXPECT_EQ(sudoku::counting::plain_count(EXAMPLE, whole->steps)->steps, whole->steps);
    Cells repeated = EXAMPLE;
    repeated[2] = 1;
    EXPECT_EQ(sudoku::counting::plain_count(repeated, 10)->completions, 0);
    Cells complete{};
    for (std::size_t i = 0; i < complete.size(); ++i) {
        complete[i] = static_cast<std::int32_t>((i / 9 * 3 + i / 27 + i % 9) % 9 + 1);
    }
    EXPECT_EQ(sudoku::counting::plain_count(complete, 0)->completions, 1);
}

// A part line with the engine's "@" word: written and read back, its check
// covering the "@" word; every other form of a "@" word refused.
TEST(PartSpec, IsReadBackAndCoveredByTheCheck) {
    using sudoku::format::PartSpec;
    EXPECT_EQ(sudoku::format::spec_text(PartSpec{1, 7}), "band:1:7");
    EXPECT_EQ(sudoku::format::parse_part_spec("band:1:7"), (PartSpec{1, 7}));
    EXPECT_EQ(sudoku::format::parse_part_spec("band:12:0"), (PartSpec{12, 0}));
    for (const char* bad : {"band:1:12", "band:0:1", "band:01:1", "band:1:-1", "band:1", "band:1:",
                            "band::1", "plain:1:1", "band:1:1:", "band:1:1x", "band:+1:1", ""}) {
        EXPECT_FALSE(sudoku::format::parse_part_spec(bad).has_value()) << bad;
    }
    std::string line;
    sudoku::format::append_part_line(line, "check-3", EXAMPLE.data(), "band:1:7");
    ASSERT_TRUE(line.starts_with("check-3 @band:1:7 1 2 0 0")) << line;
    line.pop_back();
    const auto part = sudoku::format::parse_part_line(line);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->name, "check-3");
    EXPECT_EQ(part->spec, (PartSpec{1, 7}));
    EXPECT_EQ(part->cells, EXAMPLE);
    const auto plain = sudoku::format::parse_part_line(line.substr(0, 8) + line.substr(18));
    ASSERT_TRUE(plain.has_value()) << line.substr(0, 8) + line.substr(18);
    EXPECT_FALSE(plain->spec.has_value());
    for (const std::string& bad : {line + " 0", line.substr(0, line.size() - 2), line + " ",
                                   "check-3 @band:1:12" + line.substr(17), " " + line,
                                   line.substr(0, line.size() - 1) + "x"}) {
        EXPECT_FALSE(sudoku::format::parse_part_line(bad).has_value()) << bad;
    }
    const std::uint64_t with =
        sudoku::counting::part_check("check-3", EXAMPLE.data(), 81, "band:1:7");
    EXPECT_NE(with, sudoku::counting::part_check("check-3", EXAMPLE.data(), 81, "band:1:6"));
    EXPECT_NE(with, sudoku::counting::part_check("check-3", EXAMPLE.data(), 81));
}

// A shard's "@" word, "band:V:L:s/S": written and read back at the bounds,
// its check apart from the whole board's and from every other shard's;
// a shard out of its range, a count of shards out of 2 to SHARDS_AT_MOST
// and every other spelling of the numbers refused.
TEST(PartSpec, AShardIsReadBackAndEveryOtherFormRefused) {
    using sudoku::format::PartSpec;
    using sudoku::format::SHARDS_AT_MOST;
    struct Case {
        const char* text;
        PartSpec spec;
    };
    for (const Case& c :
         {Case{"band:2:7:0/2", PartSpec{2, 7, 0, 2}}, Case{"band:2:0:6/7", PartSpec{2, 0, 6, 7}},
          Case{"band:3:11:65535/65536", PartSpec{3, 11, 65535, SHARDS_AT_MOST}},
          Case{"band:2:4:10/64", PartSpec{2, 4, 10, 64}}}) {
        EXPECT_EQ(sudoku::format::parse_part_spec(c.text), c.spec) << c.text;
        EXPECT_EQ(sudoku::format::spec_text(c.spec), c.text);
        EXPECT_TRUE(c.spec.is_shard()) << c.text;
    }
    EXPECT_FALSE(sudoku::format::parse_part_spec("band:2:7")->is_shard());
    for (const char* bad : {"band:2:7:2/2",   "band:2:7:7/7",     "band:2:7:0/1",
                            "band:2:7:0/0",   "band:2:7:0/65537", "band:2:7:0/1000000000",
                            "band:2:7:00/2",  "band:2:7:01/2",    "band:2:7:0/02",
                            "band:2:7:+0/2",  "band:2:7:-0/2",    "band:2:7:0/+2",
                            "band:2:7:0/-2",  "band:2:7:0/",      "band:2:7:/2",
                            "band:2:7:0",     "band:2:7:0/2/3",   "band:2:7:0:2",
                            "band:2:7:0/2:1", "band:2:7:0/2 ",    "band:2:7:0x/2",
                            "band:2:7:1/2x",  "band:2:12:0/2",    "band:2::0/2",
                            "band:2:7:/",     "band:2:7::"}) {
        EXPECT_FALSE(sudoku::format::parse_part_spec(bad).has_value()) << bad;
    }
    std::string line;
    sudoku::format::append_part_line(line, "part-3", EXAMPLE.data(), "band:2:7:2/7");
    line.pop_back();
    const auto part = sudoku::format::parse_part_line(line);
    ASSERT_TRUE(part.has_value()) << line;
    EXPECT_EQ(part->spec, (PartSpec{2, 7, 2, 7}));
    const std::uint64_t shard =
        sudoku::counting::part_check("part-3", EXAMPLE.data(), 81, "band:2:7:2/7");
    for (const char* other : {"band:2:7:3/7", "band:2:7:2/8", "band:2:7", "band:2:6:2/7"}) {
        EXPECT_NE(shard, sudoku::counting::part_check("part-3", EXAMPLE.data(), 81, other))
            << other;
    }
}

// The record of check parts: read back whole; cut short, edited or
// repeated, refused.
TEST(CheckRecord, IsReadBackAndRefusedWhenNotWhole) {
    sudoku::format::CheckRecord record;
    record.id = std::string(64, 'a');
    record.seed = 12345;
    record.steps = 50000;
    record.parts.push_back({"check-1", {1, 3}, EXAMPLE});
    Cells other = EXAMPLE;
    other[2] = 3;
    record.parts.push_back({"check-2", {1, 3}, other});
    const std::string text = sudoku::format::check_record_text(record);
    const auto back = sudoku::format::parse_check_record(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->id, record.id);
    EXPECT_EQ(back->seed, 12345u);
    EXPECT_EQ(back->steps, 50000);
    ASSERT_EQ(back->parts.size(), 2u);
    EXPECT_EQ(back->parts[1].cells, other);
    EXPECT_EQ(back->parts[1].spec, (sudoku::format::PartSpec{1, 3}));
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(sudoku::format::parse_check_record(text.substr(0, cut)).has_value()) << cut;
    }
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return sudoku::format::parse_check_record(t).has_value();
    };
    EXPECT_FALSE(edited("sudoku-checks 1", "sudoku-checks 2"));
    EXPECT_FALSE(edited("seed 12345", "seed 012345"));
    EXPECT_FALSE(edited("seed 12345", "seed -1"));
    EXPECT_FALSE(edited("steps 50000", "steps 0"));
    EXPECT_FALSE(edited("check check-2", "check check-1"));            // a name twice
    EXPECT_FALSE(edited("check check-2 @band:1:3", "check check-2"));  // no "@" word
    EXPECT_FALSE(edited("end\n", "end\nmore\n"));
    EXPECT_FALSE(edited("check check-1", "chec check-1"));
}

// The end of a run: read back whole; cut short or edited, refused.
TEST(TotalRecord, IsReadBackAndRefusedWhenNotWhole) {
    sudoku::format::TotalRecord record;
    record.id = std::string(64, 'b');
    record.total = *sudoku::counting::parse_decimal("6670903752021072936960");
    record.hosts = {"h1", "h2"};
    record.checks = 4;
    record.checks_low = sudoku::counting::UInt128(12);
    record.checks_high = sudoku::counting::UInt128(3410);
    record.verified = 2;
    record.programs = {{"batch_solver", std::string(64, 'c'), "/usr/bin/with a blank"}};
    const std::string text = sudoku::format::total_record_text(record);
    const auto back = sudoku::format::parse_total_record(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->total, record.total);
    EXPECT_FALSE(back->by_estimate);
    EXPECT_EQ(back->hosts, record.hosts);
    EXPECT_EQ(back->checks, 4);
    EXPECT_EQ(back->checks_high, record.checks_high);
    EXPECT_EQ(back->verified, 2);
    ASSERT_EQ(back->programs.size(), 1u);
    EXPECT_EQ(back->programs[0].path, "/usr/bin/with a blank");
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(sudoku::format::parse_total_record(text.substr(0, cut)).has_value()) << cut;
    }
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return sudoku::format::parse_total_record(t);
    };
    EXPECT_TRUE(edited("by jobs", "by estimate")->by_estimate);
    EXPECT_FALSE(edited("by jobs", "by hand").has_value());
    EXPECT_FALSE(edited("total 6", "total x6").has_value());
    EXPECT_FALSE(edited("checks 4 12", "checks 4").has_value());
    EXPECT_FALSE(edited("verified 2", "verified -2").has_value());
    EXPECT_FALSE(edited("hosts h1 h2", "hosts h1  h2").has_value());
    EXPECT_FALSE(edited("program batch_solver", "programme batch_solver").has_value());
    EXPECT_FALSE(edited("sudoku-total 1", "sudoku-total 2").has_value());
}

}  // namespace
