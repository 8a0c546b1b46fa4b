// The count as a whole: the layout, the tables kept from board to board,
// the first band gathered, its states counted on the threads, the stop and
// the progress. See engine.h.
#include "engine.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "column_state.h"
#include "count_table.h"
#include "file.h"
#include "first_band.h"
#include "lower_bands.h"
#include "symmetry.h"

namespace sudoku::engine {

namespace {

using Clock = std::chrono::steady_clock;

// A symmetry of the first boundary of more column orders than this is cut
// to its free renaming: its canonical form is taken once for each quick
// image of a state, and costs a few nanoseconds an order.
constexpr std::size_t FIRST_ORDERS_AT_MOST = 2048;
// How the bound on memory is shared: the last band's table, the counts
// below the first boundary, and the gathering's tables (all threads').
constexpr std::size_t LAST_SHARE = 2;    // a half
constexpr std::size_t FIRST_SHARE = 8;   // an eighth
constexpr std::size_t GATHER_SHARE = 3;  // three eighths, in eighths

}  // namespace

struct Engine::Impl {
    EngineOptions options;
    EngineStats stats;
    Stop stop;
    SharedTable last;   // the last band's ways, by canonical lacking state
    CountTable first;   // the count below the first boundary, by canonical state
    std::optional<LowerBoard> lower;
    Symmetry first_symmetry = Symmetry::everything();
    bool prepared = false;

    explicit Impl(EngineOptions o) : options(std::move(o)) {
        options.threads = std::max(1, options.threads);
        const std::size_t m = std::max<std::size_t>(options.memory_bytes, 16 << 10);
        last.allocate(m / LAST_SHARE);
        first.allocate(m / FIRST_SHARE);
    }

    std::size_t gather_bytes() const {
        return std::max<std::size_t>(options.memory_bytes, 16 << 10) / 8 * GATHER_SHARE;
    }

    // The board turned into its layout, as clues.
    Clues clues_of(const std::int32_t* cells, std::int32_t layout) {
        const std::int32_t chosen = layout >= 0             ? layout
                                    : options.layout >= 0 ? options.layout
                                                          : choose_layout(cells);
        stats.layout = chosen;
        std::array<std::int32_t, CELLS> turned{};
        counting::apply_layout(cells, chosen, turned.data());
        Clues board{};
        for (std::size_t i = 0; i < CELLS; ++i) {
            board[i] = static_cast<std::uint8_t>(turned[i]);
        }
        return board;
    }

    // The tables below the first band, kept from the board before when its
    // lower bands' clues are the same.
    void prepare_lower(const Clues& board) {
        if (prepared && std::equal(board.begin() + BAND_CELLS, board.end(),
                                   lower->board.begin() + BAND_CELLS)) {
            return;
        }
        first.clear();
        last.clear();
        lower.emplace(board);
        first_symmetry = lower->empty ? Symmetry::everything()
                                      : Symmetry::below(board, 1, FIRST_ORDERS_AT_MOST);
        prepared = true;
    }

    // The counts below the states not yet in the first table, on the
    // threads; false when stopped.
    bool count_below(const std::vector<TopState>& states, std::vector<std::uint64_t>& below) {
        below.assign(states.size(), 0);
        std::vector<std::size_t> todo;
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (const std::uint64_t* known = first.find(states[i].key)) {
                below[i] = *known;
            } else {
                todo.push_back(i);
            }
        }
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        const Clock::time_point start = Clock::now();
        auto work = [&](bool reports) {
            Lower counter(*lower, last, stop);
            for (std::size_t k = next++; k < todo.size(); k = next++) {
                const std::optional<std::uint64_t> count = counter.count(sets_of(states[todo[k]].key));
                if (!count) {
                    return;
                }
                below[todo[k]] = *count;
                const std::size_t finished = ++done;
                if (reports && options.progress) {
                    (void)start;
                    options.progress(static_cast<double>(finished) / static_cast<double>(todo.size()));
                }
            }
        };
        const std::size_t helpers =
            std::min<std::size_t>(static_cast<std::size_t>(options.threads), std::max<std::size_t>(todo.size(), 1)) - 1;
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < helpers; ++t) {
            threads.emplace_back(work, false);
        }
        work(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (done < todo.size()) {
            return false;
        }
        for (const std::size_t i : todo) {
            if (std::uint64_t* slot = first.find_or_add(states[i].key)) {
                *slot = below[i];
            }
        }
        return true;
    }

    // The count of the states of `part`, gathered in as many passes as the
    // gathering's tables need; nothing when stopped.
    std::optional<UInt128> count_part(const Clues& board, CountPart part) {
        std::uint64_t passes = 1;
        for (;;) {
            UInt128 total;
            bool whole = true;
            for (std::uint64_t p = 0; p < passes && whole; ++p) {
                const StatePart states{part.part + p * part.parts, part.parts * passes};
                bool full = false;
                const std::optional<Gathered> gathered = gather_first_band(
                    board, first_symmetry, states, static_cast<std::size_t>(options.threads),
                    gather_bytes(), stop, {}, full);
                if (full) {
                    whole = false;
                    break;
                }
                if (!gathered) {
                    return std::nullopt;
                }
                stats.top_fillings += gathered->fillings;
                stats.top_states += gathered->states.size();
                std::vector<std::uint64_t> below;
                if (!count_below(gathered->states, below)) {
                    return std::nullopt;
                }
                for (std::size_t i = 0; i < below.size(); ++i) {
                    const std::optional<UInt128> term =
                        counting::multiply(gathered->states[i].fillings, below[i]);
                    const std::optional<UInt128> sum =
                        term ? counting::add(total, counting::multiply(*term, gathered->renamings).value_or(UInt128()))
                             : std::nullopt;
                    // Past 2^128 - 1 cannot happen on a 9x9 board (none has
                    // 2^73 completions): an invariant broken, never a total.
                    if (!sum || !counting::multiply(*term, gathered->renamings)) {
                        std::fputs("sudoku engine: a count passed 2^128 - 1\n", stderr);
                        std::abort();
                    }
                    total = *sum;
                }
            }
            if (whole) {
                stats.passes = passes;
                return total;
            }
            // The gathering's tables were full: again in twice the passes,
            // each of half the states. (The stop the full tables raised is
            // lowered; the deadline is kept.)
            stop.lower();
            passes *= 2;
            stats = EngineStats{.layout = stats.layout, .lower_empty = stats.lower_empty};
        }
    }

    void take_table_stats() {
        stats.first_entries = first.size();
        stats.second_entries = last.size();
        stats.table_bytes = first.bytes() + last.bytes() + gather_bytes();
    }

    std::optional<UInt128> count_until(const std::int32_t* cells, Clock::time_point deadline,
                                       std::int32_t layout, CountPart part) {
        stats = EngineStats{};
        stop.reset(deadline);
        const Clues board = clues_of(cells, layout);
        prepare_lower(board);
        stats.lower_empty = lower->empty;
        // (A deadline already past ends the count before it starts.)
        const std::optional<UInt128> total =
            stop.poll() ? std::nullopt : count_part(board, part);
        take_table_stats();
        return total;
    }
};

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Engine::~Engine() = default;

UInt128 Engine::count(const std::int32_t* cells, std::int32_t layout, CountPart part) {
    return *impl_->count_until(cells, Clock::time_point::max(), layout, part);
}

std::optional<UInt128> Engine::count_until(const std::int32_t* cells, Clock::time_point deadline,
                                           std::int32_t layout, CountPart part) {
    return impl_->count_until(cells, deadline, layout, part);
}

const EngineStats& Engine::stats() const {
    return impl_->stats;
}

// A quarter of the memory this process may have (its cgroup's limit, else
// the machine's), at most 1 GiB: a hash table's entries are spread over all
// of it, so a larger one has every page of it touched, and zeroed by the
// kernel, by a count that needs a few million entries (the empty board:
// 1.4 million), at some 0.3 s a GiB.
std::size_t default_memory_bytes() {
    std::uint64_t bytes = 0;
    if (const counting::File limit{std::fopen("/sys/fs/cgroup/memory.max", "r")}) {
        unsigned long long value = 0;
        if (std::fscanf(limit.get(), "%llu", &value) == 1) {
            bytes = value;
        }
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t machine =
        pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                              : 0;
    if (bytes == 0 || (machine != 0 && machine < bytes)) {
        bytes = machine;
    }
    const std::uint64_t quarter = bytes / 4;
    // (A 32-bit process has 4 GiB of addresses in all: a quarter GiB there.)
    const std::uint64_t most = sizeof(void*) < 8 ? std::uint64_t{1} << 28 : std::uint64_t{1} << 30;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(quarter, 16 << 20, most));
}

}  // namespace sudoku::engine
