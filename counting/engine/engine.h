// The counting engine: the exact number of completions of a 9x9 board
// without visiting each completion.
//
// The board is turned into a layout (rows or columns first, and an order
// of its bands: layout.h), which keeps the count, and filled band by band.
// Once the first band is full, the two bands below hold only their own
// clues, so the ways to finish them depend only on which values each of
// the nine columns holds: its column state (column_state.h). The first
// band's fillings are gathered by state (first_band.h), each state's count
// below is made once (lower_bands.h), and the sum is the count:
//
//   count = |unused|! * sum over the first band's states of
//           (its fillings) * (the completions below it)
//
// States that a symmetry of the clues below maps onto one another have the
// same count below, and share one (symmetry.h); so do the last band's, by
// the symmetry of its own clues. The values that no clue uses are renamed
// as the first band is searched, so that it is searched |unused|! times
// less.
//
// The states are counted on the engine's threads, which share the last
// band's table. A count can be cut into parts by its states (`part` of
// `parts`): each state is in exactly one part, so the parts' counts add up
// to the board's.
//
// Memory: the tables are allocated once, within the bound given; a full
// table stops growing (a count it cannot keep is made again), and a first
// band of more states than its table holds is counted in parts, so the
// count stays exact with any bound.
#ifndef SUDOKU_ENGINE_H
#define SUDOKU_ENGINE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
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
};

// How far the count under way has come, as another thread sees it
// (Engine::progress): its phase, and the phase's units of work done, taken
// in a random order so that their share done is a random sample of the
// phase's work. The gathering's units are the first band's prefixes; the
// tables' have no units; the states' are the first band's states (each
// cut in STACK_FITS units when the lower bands are empty).
struct Progress {
    enum class Phase : std::uint8_t { idle, gathering, tables, states };
    Phase phase = Phase::idle;
    std::uint64_t pass = 0;     // the first band's pass, from 0, of
    std::uint64_t passes = 1;   // its passes (more than one when its table filled)
    std::uint64_t done = 0;     // the phase's units done
    std::uint64_t units = 0;    // its units in all; 0 while not known
    std::uint64_t entries = 0;  // the last band's ways kept so far (its table of ways as met)
    std::uint64_t room = 0;     // the ways that table keeps at most (0: not known)
    double seconds = 0;         // since the count started
    double phase_seconds = 0;   // since the phase started
};

// What the last count did: its table entries and column states.
struct EngineStats {
    std::uint64_t top_fillings = 0;    // fillings of the first band searched
    std::uint64_t top_states = 0;      // distinct column states below it (counted here)
    std::uint64_t first_entries = 0;   // entries kept at the first boundary
    std::uint64_t second_entries = 0;  // entries kept at the second
    std::size_t table_bytes = 0;       // the tables' memory
    std::int32_t layout = 0;           // the layout used
    bool lower_empty = false;          // no clue in the lower bands
    std::uint64_t passes = 1;          // gatherings of the first band (more when its table filled)
    bool middle_whole = false;         // the middle band counted whole, into an index
    bool last_whole = false;           // the last band counted whole, into a table
    // Where the time went: the first band's gathering (all its passes), the
    // lower bands' tables and the choice of their way, the states' counts.
    double gather_seconds = 0;
    double tables_seconds = 0;
    double states_seconds = 0;
};

// The part of a count's states to count: the first band's fillings whose
// column state's canonical form under the first boundary's symmetry falls
// in part `part` of `parts` (0 <= part < parts), the same fillings however
// the count goes below them (the meaning of a shard, BAND_STATE_VERSION 3:
// first_band.h, StatePart).
struct CountPart {
    std::uint64_t part = 0;
    std::uint64_t parts = 1;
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
    UInt128 count(const std::int32_t* cells, std::int32_t layout = -1, CountPart part = {});

    // The same, given up at `deadline` (steady clock): then nothing, and
    // stats() tells how far it came. Every search polls a flag that the
    // deadline raises, every 1024 nodes, so it ends soon after.
    std::optional<UInt128> count_until(const std::int32_t* cells,
                                       std::chrono::steady_clock::time_point deadline,
                                       std::int32_t layout = -1, CountPart part = {});

    const EngineStats& stats() const;

    // Stops the count_until under way, from any thread, as its deadline
    // would: it then gives nothing soon after. (Between counts it does
    // nothing: the next count starts unstopped. A count, which cannot give
    // nothing, is not to be stopped.)
    void stop();

    // How far the count under way has come (idle between counts, with the
    // units of the last count's last phase); safe to call from any thread
    // while another counts.
    Progress progress() const;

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
