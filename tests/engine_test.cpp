// The band engine against the plain search: the same count for every
// board, whatever its layout, its table bound or the boards counted
// before it in the same process; counts given up at deadlines that leave
// the next count whole; the stats' figures that hold for any engine (the
// tables within their bound, a state of a filling at least); the default
// bound of the tables, by the process's memory; and the known figures of
// the literature that take well under a minute.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "band_states.h"
#include "band_table.h"
#include "column_state.h"
#include "count_table.h"
#include "engine.h"
#include "engine_boards.h"
#include "first_band.h"
#include "layout.h"
#include "state_version.h"
#include "test_support.h"
#include "uint128.h"

namespace {

using sudoku::counting::UInt128;
using sudoku::engine::Engine;
using sudoku::engine::EngineOptions;
using sudoku::engine::LastTable;
using sudoku::engine::SharedCounts;
using sudoku::engine::SharedTable;
using sudoku_test::Cells;
using sudoku_test::engine_count;
using sudoku_test::from_rows;
using sudoku_test::plain_count;

Cells file_values(const std::filesystem::path& board) {
    std::ifstream in(board);
    return {std::istream_iterator<std::int32_t>(in), std::istream_iterator<std::int32_t>()};
}

const std::vector<std::string> GRID = {"534678912", "672195348", "198342567",
                                       "859761423", "426853791", "713924856",
                                       "961537284", "287419635", "345286179"};

// Boards of every shape the engine treats apart, each with a small count.
struct EngineCase {
    const char* name;
    Cells cells;
};
SUDOKU_TEST_CASE_NAME(EngineCase)

Cells with_cells_cleared(Cells cells, const std::vector<int>& cleared) {
    for (const int i : cleared) {
        cells[static_cast<std::size_t>(i)] = 0;
    }
    return cells;
}

Cells band_cleared(int band, int keep_every) {
    Cells cells = from_rows(GRID);
    for (int i = band * 27; i < band * 27 + 27; ++i) {
        if (keep_every == 0 || i % keep_every != 0) {
            cells[static_cast<std::size_t>(i)] = 0;
        }
    }
    return cells;
}

std::vector<EngineCase> engine_cases() {
    const Cells grid = from_rows(GRID);
    std::vector<EngineCase> cases = {
        {"Complete", grid},
        {"OneOpenCell", with_cells_cleared(grid, {40})},
        // Row 1 lacks 1 and 2, and both are in column 1 below.
        {"DeadEndAtOnce",
         from_rows({".3456789.", ".........", ".........", "1........", "2........"})},
        {"OneClueInTheMiddleBand",
         [] {
             Cells c = band_cleared(1, 0);
             c[40] = from_rows(GRID)[40];
             return c;
         }()},
        {"NoClueInTheMiddleBand", band_cleared(1, 0)},
        {"NoClueInTheLastBand", band_cleared(2, 0)},
        {"LastBandSparse", band_cleared(2, 5)},
        {"TwoBandsFullOneEmptyColumns",
         [] {
             Cells c = from_rows(GRID);
             for (int i = 0; i < 81; ++i) {
                 if (i % 9 >= 6) {
                     c[static_cast<std::size_t>(i)] = 0;
                 }
             }
             return c;
         }()},
    };
    // The shipped boards: dead_end.txt is a dead end deep in the tree.
    for (const char* name : {"dead_end", "fanout_nine", "fanout_none", "fanout_one", "fanout_seven",
                             "many_solutions", "single_open", "complete"}) {
        cases.push_back({name, file_values(sudoku_test::data_file(std::string(name) + ".txt"))});
    }
    for (const char* name : {"example", "progress"}) {
        cases.push_back({name, file_values(sudoku_test::example_file(std::string(name) + ".txt"))});
    }
    return cases;
}

class EngineBoards : public ::testing::TestWithParam<EngineCase> {};

// Every layout (rows or columns first, any band order) gives the plain
// count, and so does a table bound of a few KiB, where every table is full
// at once and counts are made again.
TEST_P(EngineBoards, CountAsThePlainSearchInEveryLayoutAndBound) {
    const Cells& cells = GetParam().cells;
    const std::int64_t want = plain_count(cells);
    // (A board of many completions in every layout takes minutes under an
    // emulator: the chosen layout and the two extremes for those.)
    const std::vector<std::int32_t> layouts =
        want > 10000 ? std::vector<std::int32_t>{-1, 0, 11}
                     : std::vector<std::int32_t>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const std::int32_t layout : layouts) {
        EngineOptions options;
        options.layout = layout;
        EXPECT_EQ(engine_count(cells, options), UInt128(static_cast<std::uint64_t>(want)))
            << "layout " << layout;
    }
    EngineOptions small;
    small.memory_bytes = 16 << 10;
    small.threads = 2;
    EXPECT_EQ(engine_count(cells, small), UInt128(static_cast<std::uint64_t>(want)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, EngineBoards, ::testing::ValuesIn(engine_cases()),
                         sudoku_test::case_name);

// A random partial board: a random full grid (the plain search's first
// completion of a board of random clues) with random cells cleared.
Cells random_board(std::mt19937_64& random, int keep) {
    Cells grid = from_rows(GRID);
    // Relabel, and swap rows within bands and bands: still a grid.
    std::vector<std::int32_t> names = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(names.begin(), names.end(), random);
    for (std::int32_t& v : grid) {
        v = names[static_cast<std::size_t>(v - 1)];
    }
    std::vector<int> order(81);
    for (int i = 0; i < 81; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    Cells board(81, 0);
    for (int k = 0; k < keep; ++k) {
        const auto i = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
        board[i] = grid[i];
    }
    if (random() % 2 == 0) {  // the transpose, so that columns come first too
        Cells turned(81);
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 9; ++c) {
                turned[static_cast<std::size_t>(c * 9 + r)] =
                    board[static_cast<std::size_t>(r * 9 + c)];
            }
        }
        board = turned;
    }
    return board;
}

TEST(EngineProperty, RandomPartialBoardsCountAsThePlainSearch) {
    // (SUDOKU_ENGINE_PROPERTY_BOARDS and _SEED run it longer, or otherwise,
    // by hand: the suite's 300 boards take a second.)
    const char* boards = std::getenv("SUDOKU_ENGINE_PROPERTY_BOARDS");
    const char* seed = std::getenv("SUDOKU_ENGINE_PROPERTY_SEED");
    const int count = boards != nullptr ? std::atoi(boards) : 300;
    std::mt19937_64 random(seed != nullptr ? std::strtoull(seed, nullptr, 10) : 20261225);
    Engine kept;  // one engine for all: its tables carry from board to board
    for (int n = 0; n < count; ++n) {
        const Cells board = random_board(random, 30 + static_cast<int>(random() % 20));
        const std::int64_t want = plain_count(board);
        ASSERT_EQ(kept.count(board.data()), UInt128(static_cast<std::uint64_t>(want)))
            << "board " << n << ": " << sudoku_test::digits(board);
        if (n % 20 == 0) {
            EngineOptions options;
            options.layout = static_cast<std::int32_t>(random() % 12);
            EXPECT_EQ(engine_count(board, options), UInt128(static_cast<std::uint64_t>(want)))
                << "layout " << options.layout;
        }
    }
}

// A count cut into parts by its first band's states: each state in
// exactly one part, so the parts add up to the whole, for 1, 2, 7 and 64
// parts, on one engine and on fresh ones, on 1 and 2 threads, whichever way
// the lower bands are counted (searched, their index, empty).
TEST(EngineParts, PartsOfTheStatesAddUpToTheCount) {
    using sudoku::engine::CountPart;
    std::mt19937_64 random(20270102);
    std::vector<Cells> boards = {
        from_rows({"534678912", "672195348", "198342567"}),  // a full band, nothing below
        file_values(sudoku_test::example_file("example.txt")),
        file_values(sudoku_test::example_file("progress.txt")),
    };
    for (int n = 0; n < 4; ++n) {
        boards.push_back(random_board(random, 24 + n));
    }
    for (const Cells& board : boards) {
        const UInt128 whole = engine_count(board);
        for (const std::int32_t threads : {1, 2}) {
            Engine engine(sudoku_test::engine_options(threads, std::size_t{64} << 20));
            for (const std::uint64_t parts : {1U, 2U, 7U, 64U}) {
                UInt128 sum;
                std::uint64_t states = 0;
                for (std::uint64_t part = 0; part < parts; ++part) {
                    const UInt128 count = engine.count(board.data(), -1, CountPart{part, parts});
                    sum = *sudoku::counting::add(sum, count);
                    states += engine.stats().top_states;
                }
                EXPECT_EQ(sum, whole)
                    << parts << " parts, " << threads << " threads: " << sudoku_test::digits(board);
                // Each state is in one part: none is counted below in two
                // (as they would be if a filling's part were told by its
                // own state where the count joins it with others).
                engine.count(board.data());
                EXPECT_EQ(states, engine.stats().top_states)
                    << parts << " parts: " << sudoku_test::digits(board);
            }
        }
    }
}

// A shard of the states is the same fillings however the engine counts
// below them: a fresh engine with room for the middle band's index, one
// with too little room for it, and one that decided its way on another
// shard of the same board give each shard the same count. (Boards whose
// clues below the first band use three values, so that their symmetry
// below is wide and a shard told by canonical forms would not be one told
// by the fillings' own states.)
TEST(EngineParts, AShardIsTheSameFillingsWhateverTheWayBelow) {
    using sudoku::engine::CountPart;
    std::mt19937_64 random(20270103);
    std::vector<Cells> boards;
    for (int n = 0; n < 6; ++n) {
        // A grid's cells of three values below the first band (the other
        // six values are free there: a wide symmetry), and of four to six
        // values in the first band.
        const Cells grid = random_board(random, 81);
        Cells board(81, 0);
        const int top_values = 4 + n % 3;
        for (std::size_t i = 0; i < 81; ++i) {
            if (grid[i] <= (i < 27 ? top_values : 3)) {
                board[i] = grid[i];
            }
        }
        boards.push_back(board);
    }
    for (const Cells& board : boards) {
        const UInt128 whole = engine_count(board);
        for (const std::uint64_t shards : {2U, 7U}) {
            Engine roomy(sudoku_test::engine_options(1, std::size_t{64} << 20));
            Engine cramped(sudoku_test::engine_options(2, std::size_t{1} << 20));
            Engine other_first(sudoku_test::engine_options(1, std::size_t{64} << 20));
            other_first.count(board.data(), -1, CountPart{shards - 1, shards});
            UInt128 sum;
            std::uint64_t states = 0;
            for (std::uint64_t shard = 0; shard < shards; ++shard) {
                Engine fresh(sudoku_test::engine_options(1, std::size_t{64} << 20));
                const UInt128 count = fresh.count(board.data(), -1, CountPart{shard, shards});
                EXPECT_EQ(count, roomy.count(board.data(), -1, CountPart{shard, shards}))
                    << "shard " << shard << " of " << shards << ": " << sudoku_test::digits(board);
                EXPECT_EQ(count, cramped.count(board.data(), -1, CountPart{shard, shards}))
                    << "shard " << shard << " of " << shards
                    << " with 1 MiB: " << sudoku_test::digits(board);
                EXPECT_FALSE(cramped.stats().middle_whole) << sudoku_test::digits(board);
                states += cramped.stats().top_states;
                EXPECT_EQ(count, other_first.count(board.data(), -1, CountPart{shard, shards}))
                    << "shard " << shard << " of " << shards << " after shard " << shards - 1
                    << ": " << sudoku_test::digits(board);
                sum = *sudoku::counting::add(sum, count);
            }
            EXPECT_EQ(sum, whole) << shards << " shards: " << sudoku_test::digits(board);
            // Searched below the canonical states (no room for the index),
            // the shards share none of them.
            cramped.count(board.data());
            EXPECT_EQ(states, cramped.stats().top_states)
                << shards << " shards: " << sudoku_test::digits(board);
        }
    }
}

// A part of the first band's states holds the same fillings whether they
// are gathered as they are (where the middle band's index is read) or in
// their canonical forms (where the count searches below them): the
// fillings kept as they are, joined by their canonical forms, are the
// others. So two hosts that count one shard two ways count the same
// fillings, and the parts hold every filling once.
TEST(EngineParts, APartOfTheFirstBandHoldsTheSameFillingsKeptEitherWay) {
    using sudoku::engine::Clues;
    using sudoku::engine::gather_first_band;
    using sudoku::engine::StatePart;
    using sudoku::engine::Symmetry;
    const Cells cells = from_rows(
        {"302040100040013020010020304031000200200030010000102030100300002000201003023000001"});
    Clues board{};
    std::copy(cells.begin(), cells.end(), board.begin());
    const Symmetry by = Symmetry::first_boundary(board);
    ASSERT_FALSE(by.is_trivial());
    auto gathered = [&](const Symmetry& symmetry, const StatePart& part) {
        sudoku::engine::Stop stop;
        bool full = false;
        const auto g =
            gather_first_band(board, symmetry, part, 2, std::size_t{64} << 20, stop, nullptr, full);
        EXPECT_TRUE(g.has_value() && !full);
        std::map<std::uint64_t, std::uint64_t> states;  // by canonical form
        for (const auto& s : g ? g->states : std::vector<sudoku::engine::TopState>{}) {
            states[symmetry.is_trivial() ? by.canonical(sudoku::engine::sets_of(s.key)) : s.key] +=
                s.fillings;
        }
        return states;
    };
    const auto whole = gathered(by, StatePart{});
    for (const std::uint64_t parts : {2U, 7U}) {
        std::map<std::uint64_t, std::uint64_t> all;
        for (std::uint64_t part = 0; part < parts; ++part) {
            const auto forms = gathered(by, StatePart{part, parts, &by});
            EXPECT_EQ(gathered(Symmetry::none(), StatePart{part, parts, &by}), forms)
                << "part " << part << " of " << parts;
            for (const auto& [key, fillings] : forms) {
                EXPECT_TRUE(all.emplace(key, fillings).second) << "a state in two parts";
            }
        }
        EXPECT_EQ(all, whole) << parts << " parts";
    }
}

// What a shard holds is part of the suite's formats: the part lines of a
// run folder, and the hosts that count them, rely on it. These counts pin
// it for this state version (a board whose clues below the first band use
// three values, so that canonical forms join many states; layout 0): a
// change to what a shard holds must raise BAND_STATE_VERSION, and these
// figures with it.
TEST(EngineParts, AShardOfThisStateVersionHoldsWhatItHeld) {
    using sudoku::engine::CountPart;
    ASSERT_EQ(sudoku::counting::BAND_STATE_VERSION, 3);
    const Cells board = from_rows(
        {"302040100040013020010020304031000200200030010000102030100300002000201003023000001"});
    const std::vector<std::uint64_t> shards = {1918320, 4043880, 744240, 3705360,
                                               2164920, 3544080, 2833560};
    for (const std::size_t memory : {std::size_t{64} << 20, std::size_t{1} << 20}) {
        Engine engine(sudoku_test::engine_options(1, memory));
        for (std::uint64_t shard = 0; shard < shards.size(); ++shard) {
            EXPECT_EQ(engine.count(board.data(), 0, CountPart{shard, shards.size()}),
                      UInt128(shards[shard]))
                << "shard " << shard << " of 7, tables of " << (memory >> 20) << " MiB";
        }
    }
}

// The first band's states, as the splitter asks for them: a full band
// has one; the example's, counted up to a bound, are that bound once they
// reach it (a table that fills says so, rather than a number below it);
// the layout is the board's turn.
TEST(EngineParts, TheFirstBandsStatesAreCountedUpToABound) {
    using sudoku::engine::first_band_states;
    const auto never = std::chrono::steady_clock::time_point::max();
    const Cells full = from_rows({"534678912", "672195348", "198342567", "", "....5"});
    EXPECT_EQ(first_band_states(full.data(), 0, 100, never), 1U);
    const Cells example = file_values(sudoku_test::example_file("example.txt"));
    const std::optional<std::uint64_t> all = first_band_states(example.data(), 1, 1 << 20, never);
    ASSERT_TRUE(all.has_value());
    EXPECT_GT(*all, 100U);
    EXPECT_LT(*all, std::uint64_t{1} << 20);
    for (const std::uint64_t bound : {*all - 1, *all / 2, std::uint64_t{64}}) {
        EXPECT_EQ(first_band_states(example.data(), 1, bound, never), bound) << bound;
    }
    EXPECT_EQ(first_band_states(example.data(), 1, *all + 1, never), all);
    // The board turned into layout 1 and counted in layout 0: the same.
    Cells turned(81);
    sudoku::counting::apply_layout(example.data(), 1, turned.data());
    EXPECT_EQ(first_band_states(turned.data(), 0, 1 << 20, never), all);
}

// Tables belong to the clues below their boundary: one engine that counts
// boards whose lower bands alternate between two sets of clues gives the
// plain count of each (a table reused across them would not).
TEST(EngineTables, TwoSetsOfLowerCluesInOneProcess) {
    // The same top band's clues; below it, the middle band sparse and the
    // last full, or the other way round (69 and 55 completions).
    const Cells grid = from_rows(GRID);
    Cells first(81, 0);
    Cells second(81, 0);
    for (const int i : {0, 4, 8, 10, 14, 20, 24}) {
        first[static_cast<std::size_t>(i)] = second[static_cast<std::size_t>(i)] =
            grid[static_cast<std::size_t>(i)];
    }
    for (int i = 27; i < 81; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (i >= 54 || i == 27 || i == 31 || i == 35 || i == 40 || i == 45 || i == 49 || i == 53) {
            first[at] = grid[at];
        }
        if (i < 54 || i == 54 || i == 58 || i == 62 || i == 67 || i == 72 || i == 76 || i == 80) {
            second[at] = grid[at];
        }
    }
    const std::int64_t want_first = plain_count(first);
    const std::int64_t want_second = plain_count(second);
    ASSERT_NE(want_first, want_second);
    for (const std::int32_t layout : {-1, 0}) {
        EngineOptions options;
        options.layout = layout;
        Engine engine(options);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(engine.count(first.data()), UInt128(static_cast<std::uint64_t>(want_first)));
            EXPECT_EQ(engine.count(second.data()),
                      UInt128(static_cast<std::uint64_t>(want_second)));
        }
    }
}

// The counts of a band counted whole, raised by many threads at once:
// every thread meeting every key (as threads that search a band's parts
// meet the same column states) leaves each key once with the sum of all
// its adds; a table given more keys than its room says it is full, in
// every thread, rather than probing for ever or dropping a count.
TEST(EngineTables, CountsSharedByThreadsKeepEachKeyOnceWithItsSum) {
    constexpr std::size_t THREADS = 4;
    constexpr std::uint64_t KEYS = 600;
    constexpr std::uint64_t ROUNDS = 50;
    SharedCounts counts(1024, THREADS);
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (std::size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            SharedCounts::Batch batch;
            for (std::uint64_t round = 0; round < ROUNDS; ++round) {
                for (std::uint64_t k = 0; k < KEYS; ++k) {
                    // (Keys far apart, each thread in its own order.)
                    const std::uint64_t key = ((k + t * 97) % KEYS) * 0x2545F491ULL;
                    refused += counts.add(key, batch) ? 0 : 1;
                }
            }
            refused += counts.flush(batch) ? 0 : 1;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refused, 0);
    std::map<std::uint64_t, std::uint64_t> seen;
    counts.for_each([&](std::uint64_t key, std::uint64_t n) { seen[key] += n; });
    ASSERT_EQ(seen.size(), KEYS);
    for (std::uint64_t k = 0; k < KEYS; ++k) {
        EXPECT_EQ(seen[k * 0x2545F491ULL], THREADS * ROUNDS) << "key " << k;
    }

    SharedCounts little(1024, THREADS);
    std::vector<std::thread> fillers;
    std::atomic<int> told_full{0};
    for (std::size_t t = 0; t < THREADS; ++t) {
        fillers.emplace_back([&, t] {
            SharedCounts::Batch batch;
            for (std::uint64_t k = 0; k < 4096; ++k) {
                if (!little.add(t << 20 | k, batch)) {
                    ++told_full;
                    return;
                }
            }
            told_full += little.flush(batch) ? 0 : 1;
        });
    }
    for (std::thread& thread : fillers) {
        thread.join();
    }
    EXPECT_EQ(told_full, static_cast<int>(THREADS));
}

// The last band's table read as counted or moved to a roomier table on
// the threads: either way every key has its count and a key that is not
// there has none. (A key lost in the move would be a last band of no
// fillings: a wrong count.)
TEST(EngineTables, TheLastBandsTableKeepsEveryKeyWithItsCount) {
    constexpr std::size_t THREADS = 4;
    // (Even keys far apart; the odd ones beside them are not there.)
    auto key_of = [](std::uint64_t k) { return k * 0x9E3779B1ULL % (1ULL << 32) * 2; };
    for (const std::uint64_t keys :
         {std::uint64_t{300}, std::uint64_t{4000}, std::uint64_t{5000}}) {
        SCOPED_TRACE("keys " + std::to_string(keys));
        auto counts = std::make_unique<SharedCounts>(8192, THREADS);
        SharedCounts::Batch batch;
        for (std::uint64_t k = 0; k < keys; ++k) {
            for (std::uint64_t n = 0; n <= k % 5; ++n) {
                ASSERT_TRUE(counts->add(key_of(k), batch));
            }
        }
        ASSERT_TRUE(counts->flush(batch));
        const std::size_t room = counts->room();
        const LastTable last(std::move(counts), THREADS);
        // (Room for fewer than 4096 keys is more than twice theirs: kept.)
        EXPECT_EQ(last.bytes() > room * sizeof(std::uint64_t) * 2, keys * 2 >= room)
            << "moved, or kept";
        for (std::uint64_t k = 0; k < keys; ++k) {
            ASSERT_EQ(last.ways(key_of(k)), k % 5 + 1) << "key " << k;
            ASSERT_EQ(last.ways(key_of(k) + 1), 0U) << "beside key " << k;
        }
    }
}

// The table of the last band's ways as met, written by many threads that
// tell their new entries now and then: a table whose every slot is taken
// still ends each probe, never gives a value that was not kept for the
// key, and cleared before any thread told its entries holds none of them.
TEST(EngineTables, TheWaysAsMetEndEveryProbeAndClearWhateverWasTold) {
    constexpr std::size_t THREADS = 4;
    constexpr std::uint64_t KEYS = 2000;
    SharedTable met;
    met.allocate(64 * 16);  // 64 slots: full after a few dozen keys
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (std::size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            SharedTable::Claims claims;  // never told
            for (std::uint64_t k = 0; k < KEYS; ++k) {
                const std::uint64_t key = (k * THREADS + t) * 0x9E3779B1ULL % (1ULL << 33);
                met.add(key, key % 1000, claims);
                const std::optional<std::uint64_t> known = met.find(key);
                wrong += known && *known != key % 1000 ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(met.size(), 0U) << "no thread told its entries";
    met.clear();
    std::size_t found = 0;
    for (std::uint64_t k = 0; k < KEYS * THREADS; ++k) {
        found += met.find(k * 0x9E3779B1ULL % (1ULL << 33)) ? 1 : 0;
    }
    EXPECT_EQ(found, 0U) << "entries of before the clear";
}

// A count given up at its deadline says nothing, never a part of its sum,
// and leaves the tables whole: the same engine then counts right. Whether
// a deadline a few milliseconds away ends the count or not, both hold.
TEST(EngineDeadline, AGivenUpCountSaysNothingAndSpoilsNoTable) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::pair<Cells, UInt128>> boards = {
        {file_values(sudoku_test::example_file("progress.txt")), UInt128(134256)},
        {file_values(sudoku_test::example_file("example.txt")), UInt128(946)},
        // Empty lower bands: the published figure.
        {from_rows({"123456789", "456789123", "789123456"}), UInt128(7802998272)},
    };
    for (const auto& [cells, want] : boards) {
        EngineOptions options;
        options.threads = 2;
        Engine engine(options);
        EXPECT_EQ(engine.count_until(cells.data(), Clock::now()), std::nullopt);
        for (const int ms : {0, 1, 5, 20}) {
            const std::optional<UInt128> early =
                engine.count_until(cells.data(), Clock::now() + std::chrono::milliseconds(ms));
            if (early) {
                EXPECT_EQ(*early, want) << ms << " ms";
            }
            EXPECT_EQ(engine.count(cells.data()), want) << "after a deadline of " << ms << " ms";
        }
    }
}

// Boards whose counts take a tenth of a second to a second, each with its
// count: many column states below the first band (bench/boards/
// seven_values.txt, serial_solver's count), a full band with four clues
// below (one state, a second table of thousands of entries), a full band
// alone (the empty lower bands' shared entries), and the first again with
// tables of 64 KiB (full at once: the states gathered are counted in many
// rounds, and a deadline falls between two of them).
const Cells SEVEN_VALUES = from_rows(
    {"000000000103090086000006910007000160000009000060000000078403600004900000009080000"});
const Cells FOUR_BELOW_A_BAND = from_rows(
    {"534678912672195348198342567000000000000000000000020000000000000000000005000006009"});
const Cells SHIFTED_ROWS_ALONE = from_rows({"123456789", "456789123", "789123456"});

constexpr std::size_t MIB = std::size_t{1} << 20;

struct GivenUpCase {
    const char* name;
    Cells board;
    std::size_t memory_bytes;
};
SUDOKU_TEST_CASE_NAME(GivenUpCase)

class EngineGivenUp : public ::testing::TestWithParam<GivenUpCase> {};

// On 1 and on 8 threads (8 share two cores as well): a fresh engine's
// count and its time T; then, a few times, a new engine given two
// deadlines in a row, each drawn from 0 to T after its count starts
// (seeded: SUDOKU_ENGINE_DEADLINE_SEED; the first trial's first deadline
// is 0, already past, which ends the count at its first look at the clock,
// in the midst of the first band's fillings), and a count without one. Wherever
// each deadline fell, a count it gave is the fresh one, and so is the
// count after them: a count given up kept no half entry in any table.
// One given up shows no more fillings in stats() than the whole count made.
TEST_P(EngineGivenUp, ACountAfterDeadlinesIsAFreshEnginesCount) {
    using Clock = std::chrono::steady_clock;
    const GivenUpCase& c = GetParam();
    const std::uint64_t seed =
        sudoku_test::environment_number("SUDOKU_ENGINE_DEADLINE_SEED", 20260302);
    sudoku_test::Random random(seed);
    const int trials = sudoku_test::SLOW_BUILD ? 1 : 3;
    for (const std::int32_t threads : {1, 8}) {
        const EngineOptions options = sudoku_test::engine_options(threads, c.memory_bytes);
        Engine fresh(options);
        const Clock::time_point start = Clock::now();
        const UInt128 want = fresh.count(c.board.data());
        const Clock::duration took = Clock::now() - start;
        const std::uint64_t fillings = fresh.stats().top_fillings;
        const bool middle_whole = fresh.stats().middle_whole;
        const bool last_whole = fresh.stats().last_whole;
        for (int trial = 0; trial < trials; ++trial) {
            Engine engine(options);
            std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(threads) +
                                " threads, trial " + std::to_string(trial) + ", T " +
                                std::to_string(took.count()) + " ns, deadlines at";
            for (int attempt = 0; attempt < 2; ++attempt) {
                const auto drawn = static_cast<Clock::rep>(random.below(1001));
                const Clock::rep thousandths = trial == 0 && attempt == 0 ? 0 : drawn;
                // (Appended a piece at a time: g++ 12 sees a false overlap
                // in " " + std::to_string(...) at -O3, -Wrestrict.)
                where += ' ';
                where += std::to_string(thousandths);
                where += "/1000 T";
                const std::optional<UInt128> got =
                    engine.count_until(c.board.data(), Clock::now() + took * thousandths / 1000);
                if (got) {
                    EXPECT_EQ(*got, want) << where << " (counted)";
                } else {
                    EXPECT_LE(engine.stats().top_fillings, fillings) << where << " (given up)";
                }
            }
            EXPECT_EQ(engine.count(c.board.data()), want) << where << ", then counted";
            // (A choice of the way below cut short by a deadline is made
            // again, as a fresh engine makes it.)
            EXPECT_EQ(engine.stats().middle_whole, middle_whole) << where << ", then counted";
            EXPECT_EQ(engine.stats().last_whole, last_whole) << where << ", then counted";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, EngineGivenUp,
    ::testing::Values(GivenUpCase{"ManyStatesBelowTheFirstBand", SEVEN_VALUES, 64 * MIB},
                      GivenUpCase{"FourCluesBelowAFullBand", FOUR_BELOW_A_BAND, 64 * MIB},
                      GivenUpCase{"AFullBandAlone", SHIFTED_ROWS_ALONE, 64 * MIB},
                      GivenUpCase{"ManyStatesInTablesOf64KiB", SEVEN_VALUES, 64 << 10}),
    sudoku_test::case_name);

// A deadline that falls while the way below the first band is being
// chosen (aimed at the whole count's tables, from a fresh engine's times)
// leaves no choice behind: the next count chooses again, as a fresh engine
// does, and takes the same way.
TEST(EngineGivenUp, AChoiceCutShortIsMadeAgain) {
    using Clock = std::chrono::steady_clock;
    for (const std::int32_t threads : {1, 8}) {
        const EngineOptions options = sudoku_test::engine_options(threads, 64 * MIB);
        Engine fresh(options);
        const UInt128 want = fresh.count(SEVEN_VALUES.data());
        const sudoku::engine::EngineStats made = fresh.stats();
        ASSERT_TRUE(made.middle_whole) << "the board no longer takes the index's way";
        for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            Engine engine(options);
            const double seconds = made.gather_seconds + share * made.tables_seconds;
            const std::optional<UInt128> got = engine.count_until(
                SEVEN_VALUES.data(), Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds)));
            const std::string where = std::to_string(threads) + " threads, deadline at " +
                                      std::to_string(seconds) + " s" + (got ? " (counted)" : "");
            EXPECT_EQ(engine.count(SEVEN_VALUES.data()), want) << where;
            EXPECT_EQ(engine.stats().middle_whole, made.middle_whole) << where;
            EXPECT_EQ(engine.stats().last_whole, made.last_whole) << where;
        }
    }
}

// A count stopped from another thread ends as one at its deadline does:
// with nothing (a count of hours, stopped in its first phase, cannot have
// ended in between); a stop between counts stops nothing; and the engine
// counts the next board right.
TEST(EngineDeadline, ACountStoppedFromAnotherThreadSaysNothing) {
    using Clock = std::chrono::steady_clock;
    // One clue on each cell of the main diagonal: some 5 * 10^13
    // completions, hours on two threads.
    const Cells hours = from_rows(
        {"400000000060000000008000000000700000000090000000005000000000200000000060000000005"});
    Engine engine(sudoku_test::engine_options(2, 64 * MIB));
    std::optional<UInt128> got = UInt128(0);
    std::thread counter([&] { got = engine.count_until(hours.data(), Clock::time_point::max()); });
    while (engine.progress().phase == sudoku::engine::Progress::Phase::idle) {
        std::this_thread::yield();
    }
    engine.stop();
    counter.join();
    EXPECT_EQ(got, std::nullopt);
    engine.stop();
    EXPECT_EQ(engine.count(SEVEN_VALUES.data()), UInt128(477964));
}

// A board, its count, and its layout with the full band first when it has
// one.
struct WorkCase {
    const char* name;
    Cells board;
    UInt128 want;
};
SUDOKU_TEST_CASE_NAME(WorkCase)

// A full first band is one filling of one column state, whatever lies
// below it: the work of its count is known. The stats tell of the last
// count only (the same engine counted a board of many states before it).
TEST(EngineStats, AFullFirstBandIsOneFillingOfOneColumnState) {
    const Cells example = file_values(sudoku_test::example_file("example.txt"));
    const std::vector<WorkCase> boards = {
        {"FourCluesBelow", FOUR_BELOW_A_BAND, UInt128(6858624)},
        {"NothingBelow", SHIFTED_ROWS_ALONE, UInt128(7802998272)},
        {"EveryOtherCellBelow",
         [] {
             Cells c = from_rows(GRID);
             for (std::size_t i = 27; i < 81; i += 2) {
                 c[i] = 0;
             }
             return c;
         }(),
         UInt128(0)},
    };
    for (const std::int32_t threads : {1, 2}) {
        Engine engine(sudoku_test::engine_options(threads, 64 * MIB, 0));
        for (const WorkCase& c : boards) {
            const std::string where = std::string(c.name) + ", " + std::to_string(threads) +
                                      " threads: " + sudoku_test::digits(c.board);
            engine.count(example.data());
            ASSERT_GT(engine.stats().top_states, 1U) << where;
            const UInt128 want =
                c.want == UInt128(0) ? sudoku_test::plain_count_128(c.board) : c.want;
            EXPECT_EQ(engine.count(c.board.data()), want) << where;
            const sudoku::engine::EngineStats& stats = engine.stats();
            EXPECT_EQ(stats.layout, 0) << where;
            EXPECT_EQ(stats.top_fillings, 1U) << where;
            EXPECT_EQ(stats.top_states, 1U) << where;
            EXPECT_GE(stats.first_entries + stats.second_entries, stats.top_states) << where;
        }
    }
}

// A table bound and the boards counted within it.
struct BoundCase {
    const char* name;
    std::size_t memory_bytes;
};
SUDOKU_TEST_CASE_NAME(BoundCase)

class EngineTableBound : public ::testing::TestWithParam<BoundCase> {};

// At every bound, on one thread and on two, the tables take no more than
// the bound and the count is exact; a column state comes of one filling of
// the first band at least. (The exact figures belong to the engine of the
// day; these hold for any.)
TEST_P(EngineTableBound, TheTablesKeepWithinTheBoundAndTheCountExact) {
    const std::size_t bound = GetParam().memory_bytes;
    const std::vector<WorkCase> boards = {
        {"seven_values", SEVEN_VALUES, UInt128(477964)},
        {"example", file_values(sudoku_test::example_file("example.txt")), UInt128(946)},
        {"progress", file_values(sudoku_test::example_file("progress.txt")), UInt128(134256)},
    };
    for (const std::int32_t threads : {1, 2}) {
        Engine engine(sudoku_test::engine_options(threads, bound));
        for (const WorkCase& c : boards) {
            const std::string where = std::string(c.name) + ", " + std::to_string(threads) +
                                      " threads, a bound of " + std::to_string(bound) + " bytes";
            EXPECT_EQ(engine.count(c.board.data()), c.want) << where;
            const sudoku::engine::EngineStats& stats = engine.stats();
            EXPECT_LE(stats.table_bytes, bound) << where;
            EXPECT_GT(stats.table_bytes, 0U) << where;
            EXPECT_GE(stats.top_states, 1U) << where;
            EXPECT_LE(stats.top_states, stats.top_fillings) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, EngineTableBound,
                         ::testing::Values(BoundCase{"Of16KiB", 16 << 10},
                                           BoundCase{"Of256KiB", 256 << 10},
                                           BoundCase{"Of4MiB", 4 * MIB},
                                           BoundCase{"Of64MiB", 64 * MIB}),
                         sudoku_test::case_name);

// The memory this process may have, read here apart from the engine: its
// cgroup's limit where /sys/fs/cgroup/memory.max holds a number ("max", or
// no such file: none), else the machine's, by /proc/meminfo's MemTotal.
struct ProcessMemory {
    std::optional<std::uint64_t> limit;
    std::uint64_t machine = 0;
};

std::optional<std::uint64_t> limit_of(std::istream& memory_max) {
    std::uint64_t value = 0;
    return memory_max >> value && value > 0 ? std::optional(value) : std::nullopt;
}

std::uint64_t machine_memory() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        std::uint64_t kib = 0;
        if (key == "MemTotal:" && meminfo >> kib) {
            return kib * 1024;
        }
        meminfo.ignore(4096, '\n');
    }
    return 0;
}

// The default bound of the tables for that memory: a quarter of it, at
// most 1 GiB (a quarter GiB in a 32-bit process, whose addresses are 4 GiB
// in all) and at least 16 MiB.
std::uint64_t bound_for(const ProcessMemory& memory) {
    const std::uint64_t bytes =
        memory.limit ? std::min(*memory.limit, memory.machine) : memory.machine;
    const std::uint64_t most = sizeof(void*) < 8 ? 256 * MIB : 1024 * MIB;
    return std::clamp<std::uint64_t>(bytes / 4, 16 * MIB, most);
}

// The engine's figure against the one above. (The engine reads the
// machine's memory in pages, /proc/meminfo in KiB: the two agree within a
// page.)
void expect_bound(std::uint64_t got, const ProcessMemory& memory) {
    const std::uint64_t want = bound_for(memory);
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_LE(got > want ? got - want : want - got, page)
        << "default_memory_bytes() " << got << ", want " << want << ": the cgroup's limit "
        << (memory.limit ? std::to_string(*memory.limit) : std::string("none")) << ", the machine "
        << memory.machine << " bytes";
}

TEST(EngineMemory, TheDefaultBoundIsAQuarterOfTheProcessMemoryWithinItsLimits) {
    ProcessMemory memory;
    std::ifstream memory_max("/sys/fs/cgroup/memory.max");
    memory.limit = limit_of(memory_max);
    memory.machine = machine_memory();
    ASSERT_GT(memory.machine, 0U) << "no MemTotal in /proc/meminfo";
    expect_bound(sudoku::engine::default_memory_bytes(), memory);
}

// What default_memory_bytes() gave in a child process under a cgroup's
// memory.max, or why it could not run there.
struct BoundInCgroup {
    std::optional<std::uint64_t> bytes;
    std::string skipped;  // the process may not make a namespace (not root)
    std::string failed;
};

// default_memory_bytes() in a child process whose mount namespace is its
// own, with a tmpfs over /sys/fs/cgroup that holds memory.max, the text
// `memory_max`: as in a container whose cgroup has that limit. Its mounts
// are made private before the tmpfs, so that none reaches the machine's,
// and they end with the child, which the call waits for by its pid.
BoundInCgroup default_bound_in_cgroup(const std::string& memory_max) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {std::nullopt, "", std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string said;
        if (unshare(CLONE_NEWNS) != 0) {
            said = std::string("skip: no mount namespace: ") + std::strerror(errno);
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            said = std::string("fail: the mounts not made private: ") + std::strerror(errno);
        } else if (mount("none", "/sys/fs/cgroup", "tmpfs", 0, nullptr) != 0) {
            said = std::string(errno == EPERM || errno == EACCES || errno == ENOENT ? "skip"
                                                                                    : "fail") +
                   ": no tmpfs on /sys/fs/cgroup: " + std::strerror(errno);
        } else if (!(std::ofstream("/sys/fs/cgroup/memory.max") << memory_max)) {
            said = "fail: memory.max not written";
        } else {
            said = "bytes " + std::to_string(sudoku::engine::default_memory_bytes());
        }
        const bool written =
            write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; child > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {std::nullopt, "",
                "the child ended with status " + std::to_string(status) + ": " + said};
    }
    if (said.starts_with("bytes ")) {
        return {std::stoull(said.substr(6)), "", ""};
    }
    if (said.starts_with("skip: ")) {
        return {std::nullopt, said.substr(6), ""};
    }
    return {std::nullopt, "", said};
}

struct CgroupCase {
    const char* name;
    std::string memory_max;
};
SUDOKU_TEST_CASE_NAME(CgroupCase)

class EngineMemoryInACgroup : public ::testing::TestWithParam<CgroupCase> {};

// Under a cgroup's limit, the bound is a quarter of the limit where it is
// below the machine's memory, within 16 MiB and 1 GiB (a quarter GiB in a
// 32-bit process); "max" is no limit.
TEST_P(EngineMemoryInACgroup, TheDefaultBoundIsAQuarterOfTheLimit) {
    const CgroupCase& c = GetParam();
    const BoundInCgroup got = default_bound_in_cgroup(c.memory_max);
    if (!got.skipped.empty()) {
        GTEST_SKIP() << got.skipped;
    }
    ASSERT_TRUE(got.bytes) << got.failed;
    std::istringstream memory_max(c.memory_max);
    const ProcessMemory memory{limit_of(memory_max), machine_memory()};
    ASSERT_GT(memory.machine, 0U) << "no MemTotal in /proc/meminfo";
    expect_bound(*got.bytes, memory);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, EngineMemoryInACgroup,
    ::testing::Values(CgroupCase{"NoLimit", "max\n"},
                      // (a quarter of it, 8 MiB, is below the least)
                      CgroupCase{"Of32MiB", std::to_string(32 * MIB) + "\n"},
                      CgroupCase{"Of100MiB", std::to_string(100 * MIB) + "\n"},
                      CgroupCase{"Of2GiB", std::to_string(2048 * MIB) + "\n"},
                      // (a quarter of it, 2 GiB, is past the most)
                      CgroupCase{"Of8GiB", std::to_string(8192 * MIB) + "\n"},
                      // (more than any machine has: the machine's memory)
                      CgroupCase{"PastTheMachine", std::to_string(std::uint64_t{1} << 62) + "\n"}),
    sudoku_test::case_name);

// With room for every table, each column state that a count met on a
// fresh engine leaves an entry (its count below, or those of the states
// at the second boundary), and the first boundary holds no more entries
// than there were states.
TEST(EngineStats, WithRoomEveryStateLeavesAnEntry) {
    for (const Cells& board : {SEVEN_VALUES, FOUR_BELOW_A_BAND, SHIFTED_ROWS_ALONE,
                               file_values(sudoku_test::example_file("example.txt"))}) {
        Engine engine(sudoku_test::engine_options(1, 64 * MIB));
        engine.count(board.data());
        const sudoku::engine::EngineStats& stats = engine.stats();
        EXPECT_GE(stats.first_entries + stats.second_entries, stats.top_states)
            << sudoku_test::digits(board);
        EXPECT_LE(stats.first_entries, stats.top_states) << sudoku_test::digits(board);
        EXPECT_GE(stats.top_states, 1U) << sudoku_test::digits(board);
    }
}

// The count below the band 123456789 / 456789123 / 789123456 with nothing
// under it, as published: 108,374,976 x 72. It reaches the symmetry of the
// empty lower bands, and threads.
TEST(EngineKnownFigures, TheBandOfThreeShiftedRows) {
    const Cells band = from_rows({"123456789", "456789123", "789123456"});
    for (const std::int32_t threads : {1, 2}) {
        EngineOptions options;
        options.threads = threads;
        Engine engine(options);
        EXPECT_EQ(sudoku::counting::to_decimal(engine.count(band.data())), "7802998272");
        EXPECT_TRUE(engine.stats().lower_empty);
    }
}

TEST(UInt128, DecimalAndArithmeticToTheLastBit) {
    using sudoku::counting::add;
    using sudoku::counting::multiply;
    using sudoku::counting::parse_decimal;
    using sudoku::counting::to_decimal;
    const UInt128 most(~std::uint64_t{0}, ~std::uint64_t{0});
    EXPECT_EQ(to_decimal(most), "340282366920938463463374607431768211455");
    EXPECT_EQ(parse_decimal("340282366920938463463374607431768211455"), most);
    EXPECT_FALSE(parse_decimal("340282366920938463463374607431768211456"));
    EXPECT_FALSE(add(most, 1));
    EXPECT_EQ(add(UInt128(0, ~std::uint64_t{0}), 1), UInt128(1, 0));
    EXPECT_EQ(to_decimal(0), "0");
    EXPECT_EQ(parse_decimal("0007"), UInt128(7));
    for (const char* bad : {"", "-1", "+1", "1 ", "1e3", "x"}) {
        EXPECT_FALSE(parse_decimal(bad)) << bad;
    }
    // 18,383,222,420,692,992 x 9! = the number of all grids.
    const std::optional<UInt128> grids = multiply(UInt128(18383222420692992ULL), 362880);
    ASSERT_TRUE(grids);
    EXPECT_EQ(to_decimal(*grids), "6670903752021072936960");
    EXPECT_EQ(multiply(~std::uint64_t{0}, ~std::uint64_t{0}), UInt128(0xfffffffffffffffeULL, 1));
    EXPECT_FALSE(multiply(most, 2));
    EXPECT_EQ(parse_decimal(to_decimal(*grids)), grids);
}

}  // namespace
