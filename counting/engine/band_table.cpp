// A lower band's fillings counted once: see band_table.h.
#include "band_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>
#include <new>

#include "column_state.h"

namespace sudoku::engine {

namespace {

// The clues that rule the band's fillings out placed.
State placed_clues(const Clues& board, Ruled ruled) {
    State s;
    for (std::size_t cell = ruled == Ruled::by_every_clue ? 0 : BAND_CELLS; cell < CELLS; ++cell) {
        if (board[cell] != 0) {
            const bool placed = s.place(cell, board[cell]);
            assert(placed);  // the loader refuses a repeated clue
            (void)placed;
        }
    }
    return s;
}

}  // namespace

std::optional<BandFillings> band_fillings(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, double fillings_about,
                                          Stop& stop) {
    State s = placed_clues(board, ruled);
    // A state's fillings: at most 2^32 - 1 fit an index entry. (A table of
    // twice the fillings' room at least holds every state.)
    constexpr double ENTRY_BYTES = 2 * sizeof(std::uint64_t) + sizeof(std::size_t);
    CountTable table;
    table.allocate(static_cast<std::size_t>(std::max(fillings_about * 4, 256.0) * ENTRY_BYTES));
    Poller poller{&stop};
    bool fits = true;
    auto filled = [&] {
        std::uint64_t* n = table.find_or_add(key_of(s.band_sets(band)));
        if (n == nullptr || *n == std::numeric_limits<std::uint32_t>::max() ||
            poller.nodes > nodes_at_most) {
            fits = false;
            poller.stopped = true;
            return;
        }
        *n += 1;
    };
    // (The bound on nodes is also checked between fillings.)
    struct Bounded {
        Poller& poller;
        std::uint64_t at_most;
        bool& fits;
        std::uint16_t allowed(std::uint16_t candidates) {
            if (poller.nodes > at_most) {
                fits = false;
                poller.stopped = true;
                return 0;
            }
            return candidates;
        }
        void placed(std::uint8_t) {}
        void removed(std::uint8_t) {}
    } bounded{poller, nodes_at_most, fits};
    if (!s.any_dead(band * BAND_CELLS, (band + 1) * BAND_CELLS)) {
        fill_band(s, band, filled, poller, bounded);
    }
    if (!fits || stop.raised()) {
        return std::nullopt;
    }
    BandFillings fillings;
    fillings.reserve(table.size());
    table.for_each([&](std::uint64_t key, std::uint64_t n) { fillings.emplace_back(key, n); });
    std::sort(fillings.begin(), fillings.end());
    return fillings;
}

BandSize estimate_band(const Clues& board, std::size_t band, Ruled ruled, std::size_t probes) {
    const State base = placed_clues(board, ruled);
    std::uint64_t random = 0x853c49e6748fea9bULL;  // a fixed seed: the same estimate every time
    auto next = [&random](std::uint64_t bound) {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        return (random >> 33) % bound;
    };
    BandSize size;
    for (std::size_t p = 0; p < probes; ++p) {
        State s = base;
        double weight = 1;
        double nodes = 1;
        for (;;) {
            std::size_t best = CELLS;
            std::uint16_t best_mask = 0;
            int fewest = static_cast<int>(SIDE) + 1;
            for (std::size_t cell = band * BAND_CELLS; cell < (band + 1) * BAND_CELLS; ++cell) {
                if (s.value[cell] == 0 && count_values(s.candidates(cell)) < fewest) {
                    fewest = count_values(s.candidates(cell));
                    best = cell;
                    best_mask = s.candidates(cell);
                }
            }
            if (best == CELLS) {
                size.fillings += weight;
                break;
            }
            if (best_mask == 0) {
                break;
            }
            // The children the search keeps: those that leave no cell
            // around without a candidate.
            std::array<std::uint8_t, SIDE> live{};
            std::size_t degree = 0;
            for (std::uint16_t m = best_mask; m != 0; m &= static_cast<std::uint16_t>(m - 1)) {
                const auto v = static_cast<std::uint8_t>(std::countr_zero(m) + 1);
                s.place(best, v);
                if (!s.dead_around(best)) {
                    live[degree++] = v;
                }
                s.unplace(best);
            }
            if (degree == 0) {
                break;
            }
            weight *= static_cast<double>(degree);
            nodes += weight;
            s.place(best, live[next(degree)]);
        }
        size.nodes += nodes;
    }
    size.fillings /= static_cast<double>(probes);
    size.nodes /= static_cast<double>(probes);
    return size;
}

LastTable::LastTable(const BandFillings& fillings) {
    // (Twice the entries' room at least, so that they all fit under the
    // table's limit of seven tenths.)
    table_.allocate((fillings.size() * 4 + 128) * (2 * sizeof(std::uint64_t) + sizeof(std::size_t)));
    for (const auto& [key, n] : fillings) {
        std::uint64_t* slot = table_.find_or_add(key);
        assert(slot != nullptr);  // sized for them all
        *slot = n;
    }
}

MiddleIndex::MiddleIndex(const BandFillings& fillings)
    : starts_(STACK_TRIPLES + 1, 0) {
    // (The fillings come by key: by first stack, then second, then third.)
    entries_.reserve(fillings.size());
    for (const auto& [key, n] : fillings) {
        const std::array<std::uint16_t, BANDS> stacks = stacks_of(key);
        starts_[stacks[0] + 1] += 1;
        entries_.push_back({stacks[1], stacks[2], static_cast<std::uint32_t>(n)});
    }
    for (std::size_t i = 1; i < starts_.size(); ++i) {
        starts_[i] += starts_[i - 1];
    }
}

}  // namespace sudoku::engine
