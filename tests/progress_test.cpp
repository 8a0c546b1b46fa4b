// A count's progress: the engine's meter as another thread reads it (every
// unit of a phase counted once, whatever the board's way of counting), and
// its reckoning into the time left (ProgressWatch), on snapshots made by a
// known cost a unit and a cost a new table entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine.h"
#include "progress_watch.h"
#include "test_support.h"

namespace {

using sudoku::engine::Engine;
using sudoku::engine::EngineOptions;
using sudoku::engine::Progress;
using sudoku::engine::ProgressWatch;
using sudoku::engine::Reckoning;

std::vector<std::int32_t> file_values(const std::filesystem::path& board) {
    std::ifstream in(board);
    return {std::istream_iterator<std::int32_t>(in), std::istream_iterator<std::int32_t>()};
}

std::vector<std::int32_t> board_of(const std::vector<const char*>& rows) {
    std::vector<std::int32_t> cells;
    for (const char* row : rows) {
        for (const char* c = row; *c != '\0'; ++c) {
            cells.push_back(*c == '.' ? 0 : *c - '0');
        }
    }
    return cells;
}

// Boards of each way below the first band: lower bands empty (a state in
// 56 units), clues below (a unit a state), on one thread and on two.
TEST(EngineProgress, EveryUnitOfAPhaseIsCountedOnceAndOthersSeeNoMoreThanAll) {
    const std::vector<std::int32_t> empty_below =
        board_of({"123456789", "456789123", "789123456", ".........", ".........", ".........",
                  ".........", ".........", "........."});
    const std::vector<std::int32_t> clues_below =
        file_values(sudoku_test::example_file("progress.txt"));
    for (const auto* cells : {&empty_below, &clues_below}) {
        for (const std::int32_t threads : {1, 2}) {
            EngineOptions options;
            options.threads = threads;
            options.memory_bytes = std::size_t{16} << 20;
            Engine engine(options);
            std::atomic<bool> ended{false};
            std::thread counter([&] {
                engine.count(cells->data());
                ended = true;
            });
            // Read while it counts: never more units done than in all, and
            // the phases in their order.
            int phase_seen = 0;
            while (!ended) {
                const Progress p = engine.progress();
                EXPECT_LE(p.done, p.units);
                EXPECT_GE(p.seconds + 1e-3, p.phase_seconds);
                if (p.phase == Progress::Phase::states) {
                    phase_seen = 3;
                } else if (p.phase != Progress::Phase::idle) {
                    // (The index's way gathers again after its tables.)
                    EXPECT_TRUE(phase_seen < 3) << "a phase before the states after them";
                }
                std::this_thread::yield();
            }
            counter.join();
            const Progress last = engine.progress();
            EXPECT_EQ(last.phase, Progress::Phase::idle);
            ASSERT_GT(last.units, 0u) << threads << " threads";
            EXPECT_EQ(last.done, last.units) << threads << " threads";
            // The room of the table of ways: entries of a tag and a count,
            // in at most half the memory.
            EXPECT_GT(last.room, 0u);
            EXPECT_LE(last.room, options.memory_bytes / 2 / (2 * sizeof(std::uint64_t)));
            if (cells == &empty_below) {
                EXPECT_EQ(last.units % 56, 0u) << last.units;
            } else {
                EXPECT_EQ(last.units, engine.stats().top_states);
            }
        }
    }
}

Progress snapshot(Progress::Phase phase, double seconds, std::uint64_t done, std::uint64_t units,
                  std::uint64_t entries = 0) {
    Progress p;
    p.phase = phase;
    p.seconds = seconds;
    p.phase_seconds = seconds;
    p.done = done;
    p.units = units;
    p.entries = entries;
    return p;
}

TEST(ProgressWatch, AnEvenPaceTellsTheTimeLeftByItself) {
    ProgressWatch watch;
    Reckoning r;
    for (int t = 1; t <= 10; ++t) {
        r = watch.take(
            snapshot(Progress::Phase::states, t, 5 * static_cast<std::uint64_t>(t), 100));
    }
    EXPECT_DOUBLE_EQ(r.phase_share, 0.5);
    EXPECT_NEAR(r.phase_left, 10, 1e-9);
    EXPECT_NEAR(r.left, 10, 1e-9);
    EXPECT_NEAR(r.share, 0.5, 1e-9);
}

// A unit costs 0.1 s and a new entry 0.01 s; the entries grow as
// 100 sqrt(units): after 100 of 400 units, 30 s of units are left and
// 1000 entries to come (10 s).
TEST(ProgressWatch, TheTablesWarmUpIsToldApartFromTheUnitsCost) {
    ProgressWatch watch;
    Reckoning r;
    for (std::uint64_t m = 1; m <= 100; ++m) {
        const double entries = 100 * std::sqrt(static_cast<double>(m));
        const double t = 0.1 * static_cast<double>(m) + 0.01 * entries;
        r = watch.take(snapshot(Progress::Phase::states, t, m, 400,
                                static_cast<std::uint64_t>(std::llround(entries))));
    }
    EXPECT_NEAR(r.left, 40, 1);
}

// The same costs and growth, 100 of 400 units done, in a table that keeps
// 1100 entries: it fills at 121 units, where a unit costs 0.1 s and its
// new entries 0.01 * 100 / (2 sqrt(121)) s; past that a unit costs as
// much, its ways being searched again each time: 2.1 s of units and 1 s of
// entries to the full table, then 279 units of 0.1455 s (40.6 s), 43.7 s
// in all. A table with room for all the entries (or whose room is not
// known) tells 40 s.
TEST(ProgressWatch, ATableThatFillsKeepsTheCostOfAUnitFromThenOn) {
    const auto reckon = [](std::uint64_t room) {
        ProgressWatch watch;
        Reckoning r;
        for (std::uint64_t m = 1; m <= 100; ++m) {
            const double entries = 100 * std::sqrt(static_cast<double>(m));
            const double t = 0.1 * static_cast<double>(m) + 0.01 * entries;
            Progress p = snapshot(Progress::Phase::states, t, m, 400,
                                  static_cast<std::uint64_t>(std::llround(entries)));
            p.room = room;
            r = watch.take(p);
        }
        return r.left;
    };
    EXPECT_NEAR(reckon(1100), 43.7, 1);
    EXPECT_NEAR(reckon(0), 40, 1);
    EXPECT_NEAR(reckon(1000000), 40, 1);
}

TEST(ProgressWatch, BeforeTheStatesOnlyThePhaseIsToldAndANewPhaseStartsAfresh) {
    ProgressWatch watch;
    Reckoning r = watch.take(snapshot(Progress::Phase::gathering, 1, 10, 100));
    r = watch.take(snapshot(Progress::Phase::gathering, 2, 20, 100));
    EXPECT_NEAR(r.phase_left, 8, 1e-9);
    EXPECT_LT(r.share, 0);
    EXPECT_LT(r.left, 0);
    // The states begin: nothing done yet, nothing told.
    Progress p = snapshot(Progress::Phase::states, 3, 0, 50);
    p.phase_seconds = 0;
    r = watch.take(p);
    EXPECT_LT(r.phase_left, 0);
    EXPECT_LT(r.left, 0);
    // A gathering in passes: the states of one pass are not the whole.
    p = snapshot(Progress::Phase::states, 4, 25, 50);
    p.phase_seconds = 1;
    p.passes = 2;
    r = watch.take(p);
    EXPECT_GE(r.phase_left, 0);
    EXPECT_LT(r.left, 0);
}

}  // namespace
