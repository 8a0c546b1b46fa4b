// The band search: a band's open cells filled one at a time, the cell of
// fewest candidates first, each filling handed to a leaf. The engine's hot
// path: no allocation, no lock, no virtual call; the search stops when the
// flag it polls says so.
//
// The state holds the whole board's values and the values each row, column
// and box holds. A cell of a band above the one being filled whose values
// reach the search through its columns only is OUTSIDE.
#ifndef SUDOKU_ENGINE_BAND_SEARCH_H
#define SUDOKU_ENGINE_BAND_SEARCH_H

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "grid.h"
#include "units.h"

namespace sudoku::engine {

inline constexpr std::uint8_t OUTSIDE = 10;

// The cells that share a row, a column or a box with each cell.
struct Peers {
    std::array<std::array<std::uint8_t, 20>, CELLS> of{};
    Peers();
};
const Peers& peers();

struct State {
    std::array<std::uint8_t, CELLS> value{};
    counting::Units units;

    std::uint16_t candidates(std::size_t cell) const { return units.candidates(cell); }
    // False when the value is already in the cell's row, column or box.
    bool place(std::size_t cell, std::uint8_t v) {
        if (!units.place(cell, v)) {
            return false;
        }
        value[cell] = v;
        return true;
    }
    void unplace(std::size_t cell) {
        units.remove(cell, value[cell]);
        value[cell] = 0;
    }
    // Whether an open cell that shares a unit with `cell` has no candidate.
    bool dead_around(std::size_t cell) const {
        const auto& around = peers().of[cell];
        return std::any_of(around.begin(), around.end(), [this](std::uint8_t peer) {
            return value[peer] == 0 && candidates(peer) == 0;
        });
    }
    bool any_dead(std::size_t from, std::size_t to) const {
        for (std::size_t cell = from; cell < to; ++cell) {
            if (value[cell] == 0 && candidates(cell) == 0) {
                return true;
            }
        }
        return false;
    }
    // The column sets of band `band`'s values (its cells all filled).
    ColumnSets band_sets(std::size_t band) const {
        ColumnSets sets{};
        for (std::size_t cell = band * BAND_CELLS; cell < (band + 1) * BAND_CELLS; ++cell) {
            sets[cell % SIDE] |= value_bit(value[cell]);
        }
        return sets;
    }
};

// How a search is stopped: a flag that every search of a count polls (any
// of them may raise it), and a deadline that raises it. The clock is read
// once every POLL_NODES nodes of a search. A stop of a part of the count
// (a gathering that ends when its table is full) has the count's as its
// parent: it stops when that one does, but never stops that one.
class Stop {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t POLL_NODES = 1024;

    Stop() = default;
    explicit Stop(Stop* parent) : parent_(parent) {}

    void reset(Clock::time_point deadline) {
        deadline_ = deadline;
        flag_.store(false, std::memory_order_relaxed);
    }
    bool raised() const { return flag_.load(std::memory_order_relaxed); }
    void raise() { flag_.store(true, std::memory_order_relaxed); }
    // Whether the count is to stop: true once the deadline has passed.
    bool poll() {
        if (raised()) {
            return true;
        }
        if ((deadline_ != Clock::time_point::max() && Clock::now() >= deadline_) ||
            (parent_ != nullptr && parent_->poll())) {
            raise();
            return true;
        }
        return false;
    }

private:
    Stop* parent_ = nullptr;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::atomic<bool> flag_{false};
};

// A phase of a count's work, in units taken in a random order (a band's
// prefixes, the first band's states), counted as they end, for whoever
// watches the count from another thread: the share of the units done is
// then a random sample of the phase's work. Never touched in a search's
// inner loop: once a unit.
struct WorkMeter {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> units{0};
    void start(std::uint64_t n) {
        units.store(0);
        done.store(0);
        units.store(n);
    }
    void add(std::uint64_t n = 1) { done.fetch_add(n, std::memory_order_relaxed); }
};

// The seed of the orders in which work units are taken (any will do: the
// counts do not depend on them; a fixed one keeps a count's work the same
// from run to run).
inline constexpr std::uint64_t SHUFFLE_SEED = 0x5eed0f5a0d0c0de5ULL;

// A search's own count of nodes, and its Stop polled every POLL_NODES.
struct Poller {
    Stop* stop = nullptr;
    std::uint64_t nodes = 0;
    bool stopped = false;
    bool tick() {
        if ((++nodes & (Stop::POLL_NODES - 1)) == 0 && stop != nullptr && stop->poll()) {
            stopped = true;
        }
        return stopped;
    }
};

// No restriction of the values tried: every candidate.
struct AllValues {
    std::uint16_t allowed(std::uint16_t candidates) const { return candidates; }
    void placed(std::uint8_t) {}
    void removed(std::uint8_t) {}
};

// Fills the open cells of band `band`, the one with the fewest candidates
// first (the first such cell on a tie), each value that `values` allows in
// ascending order, and calls leaf() for each filling. False when stopped.
template <class Leaf, class Values = AllValues>
bool fill_band(State& s, std::size_t band, Leaf& leaf, Poller& poller, Values& values) {
    if (poller.tick()) {
        return false;
    }
    std::size_t best = CELLS;
    std::uint16_t best_mask = 0;
    int fewest = static_cast<int>(SIDE) + 1;
    for (std::size_t cell = band * BAND_CELLS; cell < (band + 1) * BAND_CELLS; ++cell) {
        if (s.value[cell] != 0) {
            continue;
        }
        const std::uint16_t mask = s.candidates(cell);
        const int n = count_values(mask);
        if (n < fewest) {
            fewest = n;
            best = cell;
            best_mask = mask;
            if (n <= 1) {
                break;
            }
        }
    }
    if (best == CELLS) {
        leaf();
        return !poller.stopped;
    }
    for (std::uint16_t m = values.allowed(best_mask); m != 0;
         m &= static_cast<std::uint16_t>(m - 1)) {
        const auto v = static_cast<std::uint8_t>(std::countr_zero(m) + 1);
        s.place(best, v);
        values.placed(v);
        const bool going = s.dead_around(best) || fill_band(s, band, leaf, poller, values);
        values.removed(v);
        s.unplace(best);
        if (!going) {
            return false;
        }
    }
    return true;
}

template <class Leaf>
bool fill_band(State& s, std::size_t band, Leaf& leaf, Poller& poller) {
    AllValues all;
    return fill_band(s, band, leaf, poller, all);
}

// A prefix of a band's search: the cells placed, in order, and their
// values, so that threads can take the search's subtrees in turn.
struct Prefix {
    std::array<std::uint8_t, BAND_CELLS> cell{};
    std::array<std::uint8_t, BAND_CELLS> value{};
    std::uint8_t placed = 0;

    // The prefix's cells placed on `s` (and told to `values`).
    template <class Values>
    void apply(State& s, Values& values) const {
        for (std::size_t i = 0; i < placed; ++i) {
            s.place(cell[i], value[i]);
            values.placed(value[i]);
        }
    }
};

// The prefixes of fill_band's search of band `band` down to `depth` cells
// placed (fewer where the band is full earlier), in the search's order:
// their subtrees are the whole search.
template <class Values>
void band_prefixes(State& s, std::size_t band, Values& values, std::size_t depth, Prefix& at,
                   std::vector<Prefix>& out) {
    std::size_t best = CELLS;
    std::uint16_t best_mask = 0;
    int fewest = static_cast<int>(SIDE) + 1;
    for (std::size_t cell = band * BAND_CELLS; cell < (band + 1) * BAND_CELLS; ++cell) {
        if (s.value[cell] != 0) {
            continue;
        }
        const std::uint16_t mask = s.candidates(cell);
        const int n = count_values(mask);
        if (n < fewest) {
            fewest = n;
            best = cell;
            best_mask = mask;
            if (n <= 1) {
                break;
            }
        }
    }
    if (best == CELLS || at.placed == depth) {
        out.push_back(at);
        return;
    }
    for (std::uint16_t m = values.allowed(best_mask); m != 0;
         m &= static_cast<std::uint16_t>(m - 1)) {
        const auto v = static_cast<std::uint8_t>(std::countr_zero(m) + 1);
        s.place(best, v);
        values.placed(v);
        if (!s.dead_around(best)) {
            at.cell[at.placed] = static_cast<std::uint8_t>(best);
            at.value[at.placed] = v;
            at.placed += 1;
            band_prefixes(s, band, values, depth, at, out);
            at.placed -= 1;
        }
        values.removed(v);
        s.unplace(best);
    }
}

// `work` on `n` threads, this one among them (at least this one).
template <class F>
void on_threads(std::size_t n, F&& work) {
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < n; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// Prefixes enough for `threads` threads to share a band's search evenly
// (PREFIXES_A_THREAD each, as deep as that takes). Where the values a
// filling may take are few, it takes many cells: with one clue, the first
// appearance of the eight other values leaves one prefix of 8 cells.
inline constexpr std::size_t PREFIXES_A_THREAD = 64;
inline constexpr std::size_t PREFIX_DEPTH_AT_MOST = BAND_CELLS;
template <class Values>
std::vector<Prefix> prefixes_for(const State& base, std::size_t band, const Values& values,
                                 std::size_t threads) {
    std::vector<Prefix> parts;
    for (std::size_t depth = 0; depth <= PREFIX_DEPTH_AT_MOST; ++depth) {
        parts.clear();
        State s = base;
        Values v = values;
        Prefix at;
        band_prefixes(s, band, v, depth, at, parts);
        if (parts.size() >= PREFIXES_A_THREAD * threads) {
            break;
        }
    }
    return parts;
}

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_BAND_SEARCH_H
