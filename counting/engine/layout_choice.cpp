// The layout the engine counts a board in: see layout_choice.h.
#include "layout_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "band_table.h"
#include "column_state.h"
#include "first_band.h"
#include "layout.h"
#include "lower_bands.h"
#include "symmetry.h"

namespace sudoku::engine {

namespace {

// A first band of at most this many fillings (by random descents) is
// gathered to know its states; a larger one's states are its fillings.
constexpr double GATHERED_AT_MOST = 2e6;
constexpr std::size_t DESCENTS = 256;
// States whose search below is probed, and each search's bound: a share of
// the cost of the layout of clue counts, so that choosing costs at most
// an eighth of counting there.
constexpr std::size_t PROBES = 6;
constexpr double PROBE_NODES_AT_LEAST = 1e4;
constexpr double PROBE_NODES_AT_MOST = 2e6;
constexpr double CHOICE_SHARE = 8;
// A count below this many nodes in the layout of clue counts is kept there.
constexpr double SMALL_COST = 5e6;
// A middle band counted whole: at most so many nodes (as engine.cpp), its
// fillings some four a state.
constexpr double INDEX_NODES_AT_MOST = 4e8;
constexpr double FILLINGS_A_STATE = 4;
// The probes' own table of the last band's ways.
constexpr std::size_t PROBE_TABLE_BYTES = std::size_t{8} << 20;

Clues clues_in(const std::int32_t* cells, std::int32_t layout) {
    std::array<std::int32_t, CELLS> turned{};
    counting::apply_layout(cells, layout, turned.data());
    Clues board{};
    for (std::size_t i = 0; i < CELLS; ++i) {
        board[i] = static_cast<std::uint8_t>(turned[i]);
    }
    return board;
}

std::uint64_t factorial(int n) {
    std::uint64_t f = 1;
    for (int k = 2; k <= n; ++k) {
        f *= static_cast<std::uint64_t>(k);
    }
    return f;
}

// The first band's states to probe: gathered when the band is small,
// else full fillings of random descents; with how many states there are.
std::vector<std::uint64_t> probed_states(const Clues& board, const Symmetry& symmetry,
                                         double fillings, double& states) {
    std::vector<std::uint64_t> keys;
    if (fillings <= GATHERED_AT_MOST) {
        Stop stop;
        bool full = false;
        const std::optional<Gathered> gathered =
            gather_first_band(board, symmetry, {}, 1, std::size_t{64} << 20, stop, nullptr, full);
        if (gathered && !full) {
            states = static_cast<double>(gathered->states.size());
            const std::size_t step = std::max<std::size_t>(1, gathered->states.size() / PROBES);
            for (std::size_t i = 0; i < gathered->states.size() && keys.size() < PROBES;
                 i += step) {
                keys.push_back(gathered->states[i].key);
            }
            return keys;
        }
    }
    states = fillings;
    State base;
    for (std::size_t cell = 0; cell < CELLS; ++cell) {
        if (board[cell] != 0) {
            base.place(cell, board[cell]);
        }
    }
    std::uint64_t random = 0x2545f4914f6cdd1dULL;  // fixed: the same choice on every machine
    for (std::size_t tries = 0; tries < 64 * PROBES && keys.size() < PROBES; ++tries) {
        State s = base;
        bool dead = false;
        for (std::size_t cell = 0; cell < BAND_CELLS && !dead; ++cell) {
            if (s.value[cell] != 0) {
                continue;
            }
            const std::uint16_t candidates = s.candidates(cell);
            if (candidates == 0) {
                dead = true;
                break;
            }
            random = random * 6364136223846793005ULL + 1442695040888963407ULL;
            std::uint16_t m = candidates;
            for (std::uint64_t k = (random >> 33) % static_cast<std::uint64_t>(count_values(m));
                 k > 0; --k) {
                m &= static_cast<std::uint16_t>(m - 1);
            }
            s.place(cell, static_cast<std::uint8_t>(std::countr_zero(m) + 1));
        }
        if (!dead) {
            keys.push_back(symmetry.canonical(s.band_sets(0)));
        }
    }
    return keys;
}

// The cost in nodes of counting `board` (in its layout): the first band's
// search and, below its states, the middle band's, by probes each given up
// past `probe_nodes`.
double cost_of(const Clues& board, double probe_nodes) {
    const LowerBoard lower(board);
    const double renamings = static_cast<double>(factorial(std::popcount(unused_values(board))));
    const double fillings =
        estimate_band(board, 0, Ruled::by_every_clue, DESCENTS).fillings / renamings;
    if (lower.empty) {
        return fillings;
    }
    const Symmetry symmetry = Symmetry::below(board, 1, 2048);
    double states = 0;
    const std::vector<std::uint64_t> keys = probed_states(board, symmetry, fillings, states);
    if (keys.empty()) {
        return fillings;
    }
    // The index's way (engine.cpp): the middle band counted whole, read
    // below each of the first band's own states (a state reads the entries
    // of 56 of the 1680 first stacks, an entry a fifth of a node; the
    // states of a band some four fillings each).
    const BandSize middle = estimate_band(board, 1, Ruled::by_every_clue, DESCENTS);
    double own_states = fillings;
    if (fillings <= GATHERED_AT_MOST) {
        double gathered = 0;
        probed_states(board, Symmetry::none(), fillings, gathered);
        own_states = gathered;
    }
    const double index_cost =
        middle.nodes < INDEX_NODES_AT_MOST
            ? middle.nodes + own_states * middle.fillings / FILLINGS_A_STATE /
                                 (static_cast<double>(STACK_TRIPLES) / STACK_FITS) / 5
            : HUGE_VAL;
    SharedTable met;
    met.allocate(PROBE_TABLE_BYTES);
    const LowerTables tables{&met, nullptr, nullptr};
    Stop stop;
    Lower probe(lower, tables, stop);
    double searched = 0;
    for (const std::uint64_t key : keys) {
        const std::uint64_t before = probe.nodes();
        probe.by_search(sets_of(key), static_cast<std::uint64_t>(probe_nodes));
        searched += std::min(probe_nodes, static_cast<double>(probe.nodes() - before));
    }
    return fillings + std::min(index_cost, states * searched / static_cast<double>(keys.size()));
}

}  // namespace

std::int32_t choose_layout_by_cost(const std::int32_t* cells) {
    const std::int32_t by_clues = counting::choose_layout(cells);
    const Clues first = clues_in(cells, by_clues);
    if (LowerBoard(first).empty) {
        return by_clues;
    }
    const double base = cost_of(first, PROBE_NODES_AT_MOST);
    if (base < SMALL_COST) {
        return by_clues;
    }
    const double probe_nodes = std::clamp(base / CHOICE_SHARE / (counting::LAYOUTS * PROBES),
                                          PROBE_NODES_AT_LEAST, PROBE_NODES_AT_MOST);
    std::int32_t best = by_clues;
    double best_cost = cost_of(first, probe_nodes);
    for (std::int32_t layout = 0; layout < counting::LAYOUTS; ++layout) {
        if (layout == by_clues) {
            continue;
        }
        const double cost = cost_of(clues_in(cells, layout), probe_nodes);
        if (std::getenv("SUDOKU_ENGINE_DEBUG") != nullptr) {
            std::fprintf(stderr, "layout %d cost %.3g (clue layout %d: %.3g)\n", layout, cost,
                         by_clues, best_cost);
        }
        if (cost < best_cost) {
            best = layout;
            best_cost = cost;
        }
    }
    return best;
}

}  // namespace sudoku::engine
