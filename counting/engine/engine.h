// The counting engine: the exact number of completions of a 9x9 board
// without visiting each completion.
//
// The board is filled band by band (a band: three rows). Once the first
// band is full, the bands below hold only their own clues, so the ways to
// finish them depend only on which values each of the nine columns holds:
// that count is made once for each such column state and kept in a table,
// and the same holds once more at the second band's end, where the last
// band's ways depend only on which values each column still lacks. Within
// a band the open cell with the fewest candidates (bitmasks) is filled
// first, and a cell anywhere on the board left with no candidate ends the
// branch at once.
//
// The work depends on the band that comes first: the engine turns the
// board (rows or columns, which keeps the count) and orders its bands
// (any order keeps it) so that the band with the most clues is filled
// first and the emptiest last. Where the lower bands hold no clue, the
// count below the first band does not change when values are renamed,
// the columns of a stack reordered or the stacks reordered: column states
// one of those maps onto another share one entry. A board with no clue at
// all is 9! times the board with its first row fixed.
//
// Memory: the tables are allocated once, within the bound given; a full
// table stops growing (a count it cannot keep is made again), so the count
// stays exact with any bound. Threads share the first band's column states
// among them, each with its own table of the second boundary.
#ifndef SUDOKU_ENGINE_H
#define SUDOKU_ENGINE_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "layout.h"
#include "uint128.h"

namespace sudoku::engine {

using counting::UInt128;

struct EngineOptions {
    std::int32_t threads = 1;
    // The bound on the tables in all, in bytes (a few KiB at the least).
    std::size_t memory_bytes = std::size_t{256} << 20;
    // -1: the engine chooses. 0 to 11: transpose (layout / 6) and band
    // order (layout % 6, in the order of BAND_ORDERS), forced.
    std::int32_t layout = -1;
    // Called now and then while a board is counted, with the share of the
    // first band's column states done (0 to 1); may be empty.
    std::function<void(double)> progress;
};

// What the last count did: its table entries and column states.
struct EngineStats {
    std::uint64_t top_fillings = 0;    // fillings of the first band
    std::uint64_t top_states = 0;      // distinct column states below it
    std::uint64_t first_entries = 0;   // entries kept at the first boundary
    std::uint64_t second_entries = 0;  // entries kept at the second (all threads)
    std::size_t table_bytes = 0;       // the tables' memory
    std::int32_t layout = 0;           // the layout used
    bool symmetric = false;            // the first boundary's keys reduced
};

using counting::BAND_ORDERS;

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The completions of `cells` (81 values, row by row, 0 for an empty
    // cell), a board whose clues repeat in no row, column or box (as the
    // loader checks). Tables whose lower clues are the same as the last
    // board's are kept. `layout` 0 to 11 counts it in that layout, -1 in
    // the options' (and the engine's choice where they leave it).
    UInt128 count(const std::int32_t* cells, std::int32_t layout = -1);

    // The same, given up at `deadline` (steady clock): then nothing, and
    // stats() tells how far it came. The clock is read every 1024 fillings
    // of the first band or of the middle one, so it ends soon after.
    std::optional<UInt128> count_until(const std::int32_t* cells,
                                       std::chrono::steady_clock::time_point deadline);

    const EngineStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The default bound on the tables: a quarter of the memory this process
// may have (its cgroup's limit, else the machine's), at most 1 GiB (a
// quarter GiB in a 32-bit process), at least 16 MiB.
std::size_t default_memory_bytes();

// The layout the engine chooses for a board (see EngineOptions::layout).
using counting::choose_layout;

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_H
