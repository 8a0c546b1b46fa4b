// The band engine against the grid's symmetries: a board and every copy of
// it that a symmetry turns (the transpose, the bands, the rows within a
// band, the stacks, the columns within a stack reordered, the values
// renamed) have the same number of completions, and the plain search's
// where it is quick. Through Engine's interface only, so that the same
// tests hold for any engine behind it.
//
// The boards are seeded: each is drawn from its own seed, which a failure
// prints with the board, its turned copy (81 digits each) and the
// symmetry. SUDOKU_ENGINE_SYMMETRY_SEED sets the first seed and
// SUDOKU_ENGINE_SYMMETRY_BOARDS the number of boards of each kind (a seed
// and 1 repeat one board). A sanitizer or unoptimised build counts an
// eighth of the boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "engine_boards.h"
#include "test_support.h"

namespace {

using sudoku::engine::Engine;
using sudoku::engine::EngineOptions;
using sudoku_test::at;
using sudoku_test::BAND_CELLS;
using sudoku_test::Cells;
using sudoku_test::CELLS;
using sudoku_test::digits;
using sudoku_test::Random;
using sudoku_test::random_grid;
using sudoku_test::random_order;
using sudoku_test::SIDE;
using sudoku_test::Symmetry;
using sudoku_test::UInt128;

constexpr std::size_t MIB = std::size_t{1} << 20;

// The band (0 to 2) of a cell.
std::int32_t band_of(std::int32_t cell) {
    return cell / BAND_CELLS;
}

// The cells of `grid` at the first `keep` places of a random order.
Cells kept_cells(const Cells& grid, std::int32_t keep, Random& random) {
    const std::array<std::int32_t, CELLS> order = random_order<CELLS>(random);
    Cells board(CELLS, 0);
    for (std::int32_t k = 0; k < keep; ++k) {
        const auto i = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
        board[i] = grid[i];
    }
    return board;
}

// 28 to 36 clues of a random grid, at least one in each band: the plain
// search counts such a board in milliseconds (with 24 or 25 it may take
// seconds: its dead ends, not the completions, cost it).
Cells clues_in_every_band(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t keep = 28 + random.below(9);
    for (;;) {
        Cells board = kept_cells(grid, keep, random);
        std::array<std::int32_t, 3> per_band{};
        for (std::int32_t i = 0; i < CELLS; ++i) {
            per_band[static_cast<std::size_t>(band_of(i))] +=
                board[static_cast<std::size_t>(i)] != 0;
        }
        if (per_band[0] > 0 && per_band[1] > 0 && per_band[2] > 0) {
            return board;
        }
    }
}

// The clues of only 5 to 8 distinct values: the cells of a random grid
// that hold those, 30 of them or more. The absent values are renamed
// freely in every completion, so its count is a multiple of their
// number's factorial.
Cells few_distinct_values(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t values = 5 + random.below(4);
    const std::array<std::int32_t, SIDE> names = random_order<SIDE>(random);
    Cells candidates(CELLS, 0);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::int32_t k = 0; k < values; ++k) {
            if (grid[i] == names[static_cast<std::size_t>(k)] + 1) {
                candidates[i] = grid[i];
            }
        }
    }
    const std::int32_t most = values * SIDE;
    const std::int32_t keep = 30 + random.below(most - 30 + 1);
    Cells board(CELLS, 0);
    std::int32_t kept = 0;
    for (const std::int32_t i : random_order<CELLS>(random)) {
        const auto at_i = static_cast<std::size_t>(i);
        if (candidates[at_i] != 0 && kept < keep) {
            board[at_i] = candidates[at_i];
            ++kept;
        }
    }
    return board;
}

// A board whose two lower bands' clues a symmetry other than the identity
// keeps: two columns of one stack swapped together with two values a and b.
// Below the first band it holds a cell of any other column only when its
// value is neither a nor b, and a row's cells of the two columns only
// together and only when they hold a and b; the first band gets 14 to 20
// clues of its own, so that it stays the fullest, and the board 28 clues
// at the least (drawn again until it has them), for the plain search.
struct Stabilised {
    Cells board;
    Symmetry keeps;  // the column swap with the value swap
};

Stabilised stabilised_below(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t stack = random.below(3);
    const std::array<std::int32_t, 3> within = random_order<3>(random);
    const std::int32_t c1 = stack * 3 + within[0];
    const std::int32_t c2 = stack * 3 + within[1];
    const std::int32_t pair_row = 3 + random.below(6);  // a row whose pair is kept
    const std::int32_t a = at(grid, pair_row, c1);
    const std::int32_t b = at(grid, pair_row, c2);
    Stabilised s{Cells(CELLS, 0), Symmetry{}};
    std::swap(s.keeps.cols[static_cast<std::size_t>(c1)],
              s.keeps.cols[static_cast<std::size_t>(c2)]);
    std::swap(s.keeps.values[static_cast<std::size_t>(a - 1)],
              s.keeps.values[static_cast<std::size_t>(b - 1)]);
    while (sudoku_test::clue_count(s.board) < 28) {
        s.board.assign(CELLS, 0);
        const std::array<std::int32_t, BAND_CELLS> top = random_order<BAND_CELLS>(random);
        const std::int32_t top_clues = 14 + random.below(7);
        for (std::int32_t k = 0; k < top_clues; ++k) {
            const auto i = static_cast<std::size_t>(top[static_cast<std::size_t>(k)]);
            s.board[i] = grid[i];
        }
        for (std::int32_t r = 3; r < SIDE; ++r) {
            const std::int32_t x = at(grid, r, c1);
            const std::int32_t y = at(grid, r, c2);
            if (((x == a && y == b) || (x == b && y == a)) &&
                (r == pair_row || random.below(2) == 0)) {
                at(s.board, r, c1) = x;
                at(s.board, r, c2) = y;
            }
            for (std::int32_t c = 0; c < SIDE; ++c) {
                const std::int32_t v = at(grid, r, c);
                if (c != c1 && c != c2 && v != a && v != b && random.below(2) == 0) {
                    at(s.board, r, c) = v;
                }
            }
        }
    }
    return s;
}

// A full band and `below` clues in the other two bands. With 6 to 8 its
// count is in the ten thousands to millions, past the plain search's reach
// in a test, and the engine's in a tenth of a second.
Cells few_clues_below_a_full_band(Random& random, std::int32_t below) {
    const Cells grid = random_grid(random);
    const std::int32_t band = random.below(3);
    Cells board(CELLS, 0);
    std::int32_t kept = 0;
    for (const std::int32_t i : random_order<CELLS>(random)) {
        const auto at_i = static_cast<std::size_t>(i);
        if (band_of(i) == band) {
            board[at_i] = grid[at_i];
        } else if (kept < below) {
            board[at_i] = grid[at_i];
            ++kept;
        }
    }
    return board;
}

// 40 to 50 clues of a random grid in two bands, the third empty: the lower
// bands not both empty, yet one of them (in the engine's order) is.
Cells one_band_empty(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t empty = random.below(3);
    const std::int32_t keep = 40 + random.below(11);
    Cells board(CELLS, 0);
    std::int32_t kept = 0;
    for (const std::int32_t i : random_order<CELLS>(random)) {
        const auto at_i = static_cast<std::size_t>(i);
        if (band_of(i) != empty && kept < keep) {
            board[at_i] = grid[at_i];
            ++kept;
        }
    }
    return board;
}

// A band of a random grid, with nothing in the other two.
Cells full_band_alone(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t band = random.below(3);
    Cells board(CELLS, 0);
    for (std::int32_t i = band * BAND_CELLS; i < (band + 1) * BAND_CELLS; ++i) {
        board[static_cast<std::size_t>(i)] = grid[static_cast<std::size_t>(i)];
    }
    return board;
}

// 5 to 8 clues of a random grid, all in one band (so that the other two are
// empty: with clues in two bands or more the engine of today takes hours).
Cells few_clues_in_one_band(Random& random) {
    const Cells grid = random_grid(random);
    const std::int32_t band = random.below(3);
    const std::int32_t keep = 5 + random.below(4);
    const std::array<std::int32_t, BAND_CELLS> order = random_order<BAND_CELLS>(random);
    Cells board(CELLS, 0);
    for (std::int32_t k = 0; k < keep; ++k) {
        const auto i =
            static_cast<std::size_t>(band * BAND_CELLS + order[static_cast<std::size_t>(k)]);
        board[i] = grid[i];
    }
    return board;
}

// A kind of board: how to draw one, whether the plain search is quick on
// it, how many to count, whether it belongs to the long tests (seconds to
// a minute a count), and how its copies are counted: by every engine
// (`every_engine`), or, for boards of seconds and more, each by a fresh
// engine of two threads and 1 GiB (an empty pair of lower bands needs a
// second table of 10^5 to 10^6 entries: with less, or with a few KiB, every
// count below is made again, for minutes or hours; a forced layout that
// puts the clues last takes hours as well).
struct SymmetryCase {
    const char* name;
    Cells (*draw)(Random&);
    bool plain;
    std::int32_t boards;
    bool long_test;
    bool every_engine;
};
SUDOKU_TEST_CASE_NAME(SymmetryCase)

// A few hundred boards that the plain search counts in milliseconds, and
// boards past its reach checked by their turned copies alone; then, for the
// long tests, a full band with 1 to 5 clues below it, bands of random grids
// alone, and 5 to 8 clues in one band (some 20 s a count).
std::vector<SymmetryCase> symmetry_cases(bool long_test) {
    const std::vector<SymmetryCase> kinds = {
        {"CluesInEveryBand", clues_in_every_band, true, 160, false, true},
        {"FiveToEightValues", few_distinct_values, true, 100, false, true},
        {"ColumnAndValueSwapKeepTheLowerClues",
         [](Random& random) { return stabilised_below(random).board; }, true, 100, false, true},
        {"OneBandEmpty", one_band_empty, true, 60, false, true},
        {"FewCluesBelowAFullBand",
         [](Random& random) { return few_clues_below_a_full_band(random, 6 + random.below(3)); },
         false, 16, false, true},
        {"OneToFiveCluesBelowAFullBand",
         [](Random& random) { return few_clues_below_a_full_band(random, 1 + random.below(5)); },
         false, 6, true, false},
        {"FullBandNothingBelow", full_band_alone, false, 8, true, false},
        {"FiveToEightCluesInOneBand", few_clues_in_one_band, false, 3, true, false},
    };
    std::vector<SymmetryCase> chosen;
    std::copy_if(kinds.begin(), kinds.end(), std::back_inserter(chosen),
                 [&](const SymmetryCase& kind) { return kind.long_test == long_test; });
    return chosen;
}

// The engines that a kind's boards are counted by, kept from board to
// board (each one's tables carry over, as in a batch of parts): the
// defaults, each forced layout, a bound of 4 KiB, two threads.
struct Engines {
    Engine chosen{EngineOptions{}};
    std::array<std::unique_ptr<Engine>, 12> layouts;
    Engine tiny{sudoku_test::engine_options(1, 4 << 10)};
    Engine two{sudoku_test::engine_options(2, 64 * MIB)};

    Engines() {
        for (std::size_t layout = 0; layout < layouts.size(); ++layout) {
            layouts[layout] = std::make_unique<Engine>(
                sudoku_test::engine_options(1, 64 * MIB, static_cast<std::int32_t>(layout)));
        }
    }
};

constexpr std::size_t LARGE_TABLES = std::size_t{1} << 30;

class EngineSymmetry : public ::testing::TestWithParam<SymmetryCase> {};

// Each board is counted, then two copies of it, each turned by a random
// symmetry. With every engine: the board and the first copy by the
// engine of its layout choice; the second copy by the engine that the
// seed names: in all 12 forced layouts, with 4 KiB of tables, with two
// threads, or by a fresh engine. Otherwise each by a fresh engine. Every
// count is the board's, and the plain search's where the kind allows it.
TEST_P(EngineSymmetry, EveryTurnedCopyHasTheSameCount) {
    const SymmetryCase& kind = GetParam();
    const std::uint64_t first_seed =
        sudoku_test::environment_number("SUDOKU_ENGINE_SYMMETRY_SEED", 20260301);
    const std::int32_t boards = static_cast<std::int32_t>(sudoku_test::environment_number(
        "SUDOKU_ENGINE_SYMMETRY_BOARDS",
        static_cast<std::uint64_t>(sudoku_test::SLOW_BUILD ? (kind.boards + 7) / 8 : kind.boards)));
    std::optional<Engines> engines;
    if (kind.every_engine) {
        engines.emplace();
    }
    auto fresh_count = [](const Cells& cells) {
        return sudoku_test::engine_count(cells, sudoku_test::engine_options(2, LARGE_TABLES));
    };
    for (std::int32_t n = 0; n < boards && !HasFailure(); ++n) {
        const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(n);
        Random random(seed);
        const Cells board = kind.draw(random);
        const std::string where = "seed " + std::to_string(seed) + ", board " + digits(board);
        const UInt128 got = engines ? engines->chosen.count(board.data()) : fresh_count(board);
        if (kind.plain) {
            ASSERT_EQ(got, sudoku_test::plain_count_128(board)) << where << ": the plain search's";
        }
        // (Each count is told apart by its copy and its engine.)
        auto expect = [&](const UInt128 count, const Cells& copy, const Symmetry& s,
                          const std::string& by) {
            EXPECT_EQ(count, got) << where << "\nturned (" << s.describe() << ") into "
                                  << digits(copy) << "\ncounted by " << by;
        };
        const Symmetry once = Symmetry::random(random);
        const Symmetry twice = Symmetry::random(random);
        const Cells first_copy = once.apply(board);
        const Cells copy = twice.apply(board);
        if (!engines) {
            expect(fresh_count(first_copy), first_copy, once, "a fresh engine");
            expect(fresh_count(copy), copy, twice, "a fresh engine");
            continue;
        }
        expect(engines->chosen.count(first_copy.data()), first_copy, once, "the chosen layout");
        switch (seed % 4) {
            case 0:
                for (std::size_t layout = 0; layout < engines->layouts.size(); ++layout) {
                    expect(engines->layouts[layout]->count(copy.data()), copy, twice,
                           "layout " + std::to_string(layout));
                }
                break;
            case 1:
                expect(engines->tiny.count(copy.data()), copy, twice,
                       "an engine of 4 KiB of tables");
                break;
            case 2: expect(engines->two.count(copy.data()), copy, twice, "two threads"); break;
            default:
                expect(sudoku_test::engine_count(copy, sudoku_test::engine_options(1, 64 * MIB)),
                       copy, twice, "a fresh engine");
        }
    }
}

// The turns of the grid one at a time, and all of them at once.
struct Turn {
    const char* name;
    Symmetry symmetry;
};

std::vector<Turn> single_turns() {
    const std::array<std::int32_t, 3> in_order = {0, 1, 2};
    Symmetry transposed;
    transposed.transpose = true;
    Symmetry bands;
    bands.rows = Symmetry::lines({1, 2, 0}, {in_order, in_order, in_order});
    Symmetry values;
    values.values = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    Symmetry columns;
    columns.cols = Symmetry::lines(in_order, {{{2, 0, 1}, {1, 0, 2}, {0, 2, 1}}});
    Symmetry stacks;
    stacks.cols = Symmetry::lines({2, 0, 1}, {in_order, in_order, in_order});
    Symmetry all;
    all.transpose = true;
    all.rows = Symmetry::lines({1, 0, 2}, {{{2, 1, 0}, {1, 2, 0}, {0, 2, 1}}});
    all.cols = Symmetry::lines({2, 1, 0}, {{{1, 2, 0}, {0, 2, 1}, {2, 0, 1}}});
    all.values = {4, 7, 1, 9, 3, 6, 2, 8, 5};
    return {{"transposed", transposed},   {"bands reordered", bands},
            {"values renamed", values},   {"columns reordered within stacks", columns},
            {"stacks reordered", stacks}, {"all of them at once", all}};
}

// A full band with nothing below, its count, and the turns it is counted
// in besides itself.
struct BandCase {
    const char* name;
    std::array<const char*, 3> rows;
    UInt128 want;
    std::vector<const char*> turns;
};
SUDOKU_TEST_CASE_NAME(BandCase)

class EngineFullBand : public ::testing::TestWithParam<BandCase> {};

// The band's count, the same for each of its turned copies (a full stack,
// the band last, renamed, its columns or stacks reordered, all at once),
// each counted by a fresh engine of two threads.
TEST_P(EngineFullBand, EachTurnedCopyHasTheBandsCount) {
    const BandCase& band = GetParam();
    const Cells board = sudoku_test::from_rows({band.rows[0], band.rows[1], band.rows[2]});
    const EngineOptions options = sudoku_test::engine_options(2, 256 * MIB);
    EXPECT_EQ(sudoku_test::engine_count(board, options), band.want) << digits(board);
    std::int32_t turned = 0;
    for (const Turn& turn : single_turns()) {
        if (std::find(band.turns.begin(), band.turns.end(), std::string(turn.name)) ==
            band.turns.end()) {
            continue;
        }
        ++turned;
        const Cells copy = turn.symmetry.apply(board);
        EXPECT_EQ(sudoku_test::engine_count(copy, options), band.want)
            << digits(board) << " " << turn.name << " (" << turn.symmetry.describe()
            << "): " << digits(copy);
    }
    EXPECT_EQ(turned, static_cast<std::int32_t>(band.turns.size())) << "a turn of no such name";
}

#ifndef SUDOKU_ENGINE_LONG_TESTS

INSTANTIATE_TEST_SUITE_P(Kinds, EngineSymmetry, ::testing::ValuesIn(symmetry_cases(false)),
                         sudoku_test::case_name);

// The band 123456789 / 456789123 / 789123456 alone, as published
// (bench/boards/heavy/a_band_alone.txt), as a stack and turned every way
// at once; and a band of less symmetry (its figure as the plain
// band-table counter of bench/ gives it), whose column state fewer turns
// keep. (Every turn of more bands: engine_long_tests.)
INSTANTIATE_TEST_SUITE_P(Quick, EngineFullBand,
                         ::testing::Values(BandCase{"ShiftedRows",
                                                    {"123456789", "456789123", "789123456"},
                                                    UInt128(7802998272),
                                                    {"transposed", "all of them at once"}},
                                           BandCase{"LastStackTwoRowsTurned",
                                                    {"123456789", "456789132", "789123465"},
                                                    UInt128(7383108096),
                                                    {"stacks reordered", "all of them at once"}}),
                         sudoku_test::case_name);

// A random board (clues in every band) and its variants, each a clue more
// or less in one band, counted in turn by one engine: its tables serve a
// board whose lower bands hold the same clues as the last board's, and
// only such a board. Every count is the plain search's, in layout 0 (the
// bands as they are, so that a variant's band is the one changed) and in
// the engine's choice. A table kept for the wrong board gives the last
// board's count below for this one's.
TEST(EngineTablesKept, BoardsThatDifferInOneBandCountAsThePlainSearch) {
    const std::uint64_t first_seed =
        sudoku_test::environment_number("SUDOKU_ENGINE_SYMMETRY_SEED", 20260301);
    const std::int32_t boards = sudoku_test::SLOW_BUILD ? 3 : 20;
    Engine in_order(sudoku_test::engine_options(1, 64 * MIB, 0));
    Engine chosen(sudoku_test::engine_options(1, 64 * MIB));
    for (std::int32_t n = 0; n < boards && !HasFailure(); ++n) {
        const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(n);
        Random random(seed);
        const Cells grid = random_grid(random);
        const Cells base = kept_cells(grid, 30, random);
        // The base, then for each band in a random order: one of its clues
        // taken away, the base again, one of its empty cells given its
        // grid value, the base again.
        std::vector<std::pair<std::string, Cells>> sequence = {{"the base", base}};
        for (const std::int32_t band : random_order<3>(random)) {
            for (const bool add : {false, true}) {
                Cells variant = base;
                for (const std::int32_t k : random_order<BAND_CELLS>(random)) {
                    const auto i = static_cast<std::size_t>(band * BAND_CELLS + k);
                    if ((variant[i] != 0) != add) {
                        variant[i] = add ? grid[i] : 0;
                        break;
                    }
                }
                sequence.emplace_back(std::string(add ? "a clue more" : "a clue less") +
                                          " in band " + std::to_string(band),
                                      variant);
                sequence.emplace_back("the base", base);
            }
        }
        for (const auto& [what, board] : sequence) {
            const UInt128 want = sudoku_test::plain_count_128(board);
            const std::string where = "seed " + std::to_string(seed) + ", " + what + ": " +
                                      digits(board) + " after the boards before it";
            EXPECT_EQ(in_order.count(board.data()), want) << where << ", layout 0";
            EXPECT_EQ(chosen.count(board.data()), want) << where << ", the chosen layout";
        }
    }
}

// The boards of the stabilised kind are what they say: the column and
// value swap maps their lower bands' clues onto themselves, and it moves
// some of them (a clue in each swapped column), so that it is not the
// identity on them.
TEST(EngineSymmetryBoards, TheStabilisedBoardsLowerCluesAreKeptByTheirSwap) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        Random random(seed);
        const Stabilised s = stabilised_below(random);
        const std::string where =
            "seed " + std::to_string(seed) + ": " + digits(s.board) + " by " + s.keeps.describe();
        const Cells turned = s.keeps.apply(s.board);
        EXPECT_EQ(Cells(turned.begin() + BAND_CELLS, turned.end()),
                  Cells(s.board.begin() + BAND_CELLS, s.board.end()))
            << where;
        std::int32_t moved = 0;
        for (std::int32_t r = 3; r < SIDE; ++r) {
            for (std::int32_t c = 0; c < SIDE; ++c) {
                moved += at(s.board, r, c) != 0 && s.keeps.cols[static_cast<std::size_t>(c)] != c;
            }
        }
        EXPECT_GE(moved, 2) << where;
        EXPECT_GE(sudoku_test::clue_count(s.board), 28) << where;
    }
}

#else  // the long tests: seconds to minutes a board

INSTANTIATE_TEST_SUITE_P(LongKinds, EngineSymmetry, ::testing::ValuesIn(symmetry_cases(true)),
                         sudoku_test::case_name);

const std::vector<const char*> EVERY_TURN = {"transposed",       "bands reordered",
                                             "values renamed",   "columns reordered within stacks",
                                             "stacks reordered", "all of them at once"};

// Full bands alone in every turn: the two figures that an independent
// counter confirmed, and two that the plain band-table counter
// (bench/band_table_counter.cpp) gives.
INSTANTIATE_TEST_SUITE_P(Bands, EngineFullBand,
                         ::testing::Values(BandCase{"ShiftedRows",
                                                    {"123456789", "456789123", "789123456"},
                                                    UInt128(7802998272),
                                                    EVERY_TURN},
                                           BandCase{"FirstBandOfTheGrid",
                                                    {"534678912", "672195348", "198342567"},
                                                    UInt128(7091557632),
                                                    EVERY_TURN},
                                           BandCase{"LastStackTwoRowsTurned",
                                                    {"123456789", "456789132", "789123465"},
                                                    UInt128(7383108096),
                                                    EVERY_TURN},
                                           BandCase{"NoRowShifted",
                                                    {"123456789", "457893612", "896172354"},
                                                    UInt128(7119019008),
                                                    EVERY_TURN}),
                         sudoku_test::case_name);

#endif

}  // namespace
