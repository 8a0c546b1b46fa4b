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
#include <numeric>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "band_table.h"
#include "column_state.h"
#include "count_table.h"
#include "file.h"
#include "first_band.h"
#include "lower_bands.h"
#include "sudoku_assert.h"
#include "symmetry.h"

namespace sudoku::engine {

namespace {

using Clock = std::chrono::steady_clock;

// How the bound on memory is shared: the last band's table, the counts
// below the first boundary, and the gathering's tables (all threads').
constexpr std::size_t LAST_SHARE = 2;    // a half
constexpr std::size_t FIRST_SHARE = 8;   // an eighth
constexpr std::size_t GATHER_SHARE = 3;  // three eighths, in eighths
// The choice of counting the lower bands whole: a few states' searches of
// the middle band (each given up past a bound), random descents of each
// band, and a bound on a band's search when it is counted whole.
constexpr std::size_t PROBED_STATES = 8;
constexpr std::uint64_t PROBE_NODES_AT_MOST = 2000000;
constexpr std::size_t PROBE_TABLE_BYTES = std::size_t{8} << 20;
// States enough below the first band for the last band's ways to fill
// their table densely (see count_below).
constexpr std::size_t MANY_STATES = 4096;
constexpr std::size_t SIZE_PROBES = 2000;
constexpr double BAND_NODES_AT_MOST = 4e8;
// A search of the last band below columns whose sets are given: some
// hundred nodes; a filling of a band counted whole (its key into a table
// far larger than a cache): some ten nodes.
constexpr double LAST_SEARCH_NODES = 100;
constexpr double FILLING_NODES = 10;
// The bands counted whole take at most a quarter of the memory each.
constexpr std::size_t INDEX_SHARE = 4;

}  // namespace

struct Engine::Impl {
    SharedTable met;  // the last band's ways as met, by canonical lacking state
    EngineOptions options;
    EngineStats stats;
    Stop stop;
    CountTable first;  // the count below the first boundary, by state
    std::optional<LowerBoard> lower;
    Symmetry first_symmetry = Symmetry::everything();
    // How the lower bands are counted (see decide), and the board that was
    // decided for: its lower bands, and with the index its first band too.
    enum class Way { search, index };
    Way way = Way::search;
    bool decided = false;
    Clues decided_for{};
    std::optional<MiddleIndex> middle;
    std::optional<LastTable> last_whole;
    // The first band's own states, as gathered to weigh the index's way.
    std::optional<Gathered> own_gathered;
    LowerTables tables;

    // What progress() reads: the phase, its pass, the meter of its units,
    // and when the count and the phase began (the steady clock's ticks).
    std::atomic<Progress::Phase> phase{Progress::Phase::idle};
    std::atomic<std::uint64_t> pass{0};
    std::atomic<std::uint64_t> pass_count{1};
    WorkMeter meter;
    std::atomic<Clock::rep> count_began{0};
    std::atomic<Clock::rep> phase_began{0};

    // (Idle keeps the last phase's units, for whoever looks after the end.)
    void enter(Progress::Phase next) {
        if (next != Progress::Phase::idle) {
            meter.start(0);
        }
        phase_began.store(Clock::now().time_since_epoch().count());
        phase.store(next);
    }

    Progress progress() const {
        Progress p;
        p.phase = phase.load();
        p.pass = pass.load();
        p.passes = pass_count.load();
        p.units = meter.units.load();
        p.done = std::min(meter.done.load(), p.units);
        p.entries = met.size();
        p.room = met.limit();
        const Clock::rep now = Clock::now().time_since_epoch().count();
        const auto seconds = [now](Clock::rep since) {
            return std::chrono::duration<double>(Clock::duration(now - since)).count();
        };
        p.seconds = p.phase == Progress::Phase::idle ? 0 : seconds(count_began.load());
        p.phase_seconds = p.phase == Progress::Phase::idle ? 0 : seconds(phase_began.load());
        return p;
    }

    explicit Impl(EngineOptions o) : options(o) {
        options.threads = std::max(1, options.threads);
        met.allocate(memory() / LAST_SHARE);
        first.allocate(memory() / FIRST_SHARE);
    }

    std::size_t memory() const { return std::max<std::size_t>(options.memory_bytes, 16 << 10); }
    std::size_t threads() const { return static_cast<std::size_t>(options.threads); }
    std::size_t gather_bytes() const { return memory() / 8 * GATHER_SHARE; }

    // The board turned into its layout, as clues.
    Clues clues_of(const std::int32_t* cells, std::int32_t layout) {
        const std::int32_t chosen = layout >= 0           ? layout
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
    // lower bands' clues are the same (and, for the middle band's index,
    // its first band's too).
    void prepare(const Clues& board) {
        const bool same_lower = lower && std::equal(board.begin() + BAND_CELLS, board.end(),
                                                    lower->board.begin() + BAND_CELLS);
        if (!same_lower) {
            first.clear();
            met.clear();
            lower.emplace(board);
            first_symmetry = Symmetry::first_boundary(board);
            decided = false;
        } else if (decided && way == Way::index && board != decided_for) {
            decided = false;
        }
        if (!decided) {
            undecide();
        }
        tables =
            LowerTables{&met, middle ? &*middle : nullptr, last_whole ? &*last_whole : nullptr};
    }

    // The first band's states of `part` in the way of counting: canonical
    // forms to search below, or its own column sets to read the index with.
    std::optional<Gathered> gather(const Clues& board, const StatePart& part, bool& full) {
        const Symmetry& symmetry = way == Way::index ? trivial_symmetry() : first_symmetry;
        const Clock::time_point start = Clock::now();
        enter(Progress::Phase::gathering);
        std::optional<Gathered> gathered =
            gather_first_band(board, symmetry, part, static_cast<std::size_t>(options.threads),
                              gather_bytes(), stop, &meter, full);
        stats.gather_seconds += seconds_since(start);
        return gathered;
    }

    static double seconds_since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    static const Symmetry& trivial_symmetry() {
        static const Symmetry none = Symmetry::none();
        return none;
    }

    // The search's cost below all of `states`, by the searches of the middle
    // band below a few of them, on the threads; nothing when stopped. Each
    // search has a table of the last band's ways of its own, emptied
    // before it, so that what one finds does not make another cheaper: the
    // cost, and the way chosen by it, are the same however the threads run
    // and whatever this engine counted before. (One after another, the
    // searches took a second of a count of three.)
    std::optional<double> probe_search_cost(const std::vector<TopState>& states) {
        std::vector<std::size_t> picked;
        const std::size_t step = std::max<std::size_t>(1, states.size() / PROBED_STATES);
        for (std::size_t i = 0; i < states.size() && picked.size() < PROBED_STATES; i += step) {
            picked.push_back(i);
        }
        std::vector<std::uint64_t> nodes(picked.size(), 0);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        on_threads(std::min(threads(), picked.size()), [&] {
            SharedTable own;
            own.allocate(std::min(memory() / (FIRST_SHARE * PROBED_STATES), PROBE_TABLE_BYTES));
            const LowerTables own_tables{&own, nullptr, nullptr};
            for (std::size_t k = next++; k < picked.size(); k = next++) {
                own.clear();
                Lower probe(*lower, own_tables, stop);
                if (!probe.by_search(sets_of(states[picked[k]].key), PROBE_NODES_AT_MOST) &&
                    stop.raised()) {
                    stopped = true;
                    return;
                }
                nodes[k] = probe.nodes();
            }
        });
        if (stopped) {
            return std::nullopt;
        }
        const auto searched =
            static_cast<double>(std::accumulate(nodes.begin(), nodes.end(), std::uint64_t{0}));
        return searched / static_cast<double>(std::max<std::size_t>(picked.size(), 1)) *
               static_cast<double>(states.size());
    }

    // How to count below the first band, from its canonical states: by a
    // search of the middle band below each (and the last band's ways as
    // met, or counted whole when that is small beside the search), or,
    // when that costs less than half the search, by the middle band's
    // fillings counted whole into an index, read below each of the first
    // band's own states (every clue ruling the bands' fillings out), with
    // the last band counted whole too when it is small. The search's cost
    // is a few states' searches; the bands', random descents. False when
    // stopped.
    bool decide(const Clues& board, const StatePart& part, const std::vector<TopState>& states) {
        decided = true;
        decided_for = board;
        if (lower->empty || states.empty()) {
            return true;
        }
        const std::optional<double> probed_cost = probe_search_cost(states);
        if (!probed_cost) {
            return false;
        }
        const double search_cost = *probed_cost;
        const BandSize middle_size = estimate_band(board, 1, Ruled::by_every_clue, SIZE_PROBES);
        if (middle_size.nodes < BAND_NODES_AT_MOST && middle_size.nodes < search_cost / 4) {
            const std::optional<BandFillings> fillings =
                band_fillings(board, 1, Ruled::by_every_clue, BAND_NODES_AT_MOST,
                              memory() / INDEX_SHARE, threads(), stop, middle_size.fillings);
            if (!fillings && stop.raised()) {
                return false;
            }
            if (fillings && try_index(board, part, *fillings, search_cost)) {
                return true;
            }
        }
        // Searched: the last band counted whole (its states by the lower
        // clues) when that is small beside the search.
        const BandSize last_size = estimate_band(board, 2, Ruled::by_lower_clues, SIZE_PROBES);
        if (last_size.nodes < BAND_NODES_AT_MOST && last_size.nodes < search_cost / 4) {
            std::unique_ptr<SharedCounts> counts =
                band_counts(board, 2, Ruled::by_lower_clues, BAND_NODES_AT_MOST,
                            memory() / INDEX_SHARE, threads(), stop, last_size.fillings);
            if (counts == nullptr && stop.raised()) {
                return false;
            }
            if (counts != nullptr) {
                last_whole.emplace(std::move(counts), threads());
            }
        }
        tables = LowerTables{&met, nullptr, last_whole ? &*last_whole : nullptr};
        return true;
    }

    void undecide() {
        decided = false;
        middle.reset();
        last_whole.reset();
        own_gathered.reset();
        way = Way::search;
        tables = LowerTables{&met, nullptr, nullptr};
    }

    // The index's way, when reading it below each of the first band's own
    // states (an entry costs some fifth of a search's node, and a state
    // reads those of 56 of the 1680 first stacks) costs less than half the
    // search: true when taken.
    bool try_index(const Clues& board, const StatePart& part, const BandFillings& fillings,
                   double search_cost) {
        std::size_t own_states = 0;
        if (first_symmetry.is_trivial()) {
            own_states = static_cast<std::size_t>(stats.top_states);
        } else {
            bool full = false;
            own_gathered = gather_first_band(board, trivial_symmetry(), part,
                                             static_cast<std::size_t>(options.threads),
                                             gather_bytes(), stop, nullptr, full);
            if (!own_gathered) {
                return false;
            }
            own_states = own_gathered->states.size();
        }
        const double index_cost = static_cast<double>(own_states) *
                                  static_cast<double>(fillings.size()) /
                                  (static_cast<double>(STACK_TRIPLES) / STACK_FITS) / 5;
        if (index_cost >= search_cost / 2) {
            return false;
        }
        way = Way::index;
        middle.emplace(fillings);
        // The last band counted whole, when that costs less than a search
        // of it for each state it is asked for (some 1/27000 of the index's
        // entries a state, first of the middle band that fit, then of the
        // third stack; a search of a last band of given columns some
        // LAST_SEARCH_NODES nodes).
        const BandSize last_size = estimate_band(board, 2, Ruled::by_every_clue, SIZE_PROBES);
        const double asked = static_cast<double>(own_states) *
                             static_cast<double>(fillings.size()) /
                             (static_cast<double>(STACK_TRIPLES) / STACK_FITS) /
                             (static_cast<double>(STACK_TRIPLES) / STACK_FITS) /
                             (static_cast<double>(STACK_TRIPLES) / STACK_FITS);
        if (last_size.nodes < BAND_NODES_AT_MOST &&
            last_size.nodes + last_size.fillings * FILLING_NODES < asked * LAST_SEARCH_NODES) {
            std::unique_ptr<SharedCounts> last =
                band_counts(board, 2, Ruled::by_every_clue, BAND_NODES_AT_MOST,
                            memory() / INDEX_SHARE, threads(), stop, last_size.fillings);
            if (last != nullptr) {
                last_whole.emplace(std::move(last), threads());
            }
        }
        tables = LowerTables{&met, &*middle, last_whole ? &*last_whole : nullptr};
        return true;
    }

    // The states in runs of neighbours by key, the runs in a random order:
    // the share of them done then tells the time left (the share of a
    // random sample), while the states of a run, which share their first
    // stacks, read the same entries of the tables one after another (on a
    // board of 120000 states, in a random order of states the count took
    // 1.8 times as long, in 512 runs 1.16 times, in 64 runs as long).
    static std::vector<std::size_t> in_shuffled_runs(const std::vector<std::size_t>& todo) {
        const std::size_t run = std::max<std::size_t>(1, todo.size() / STATE_RUNS);
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at < todo.size(); at += run) {
            starts.push_back(at);
        }
        std::shuffle(starts.begin(), starts.end(), std::mt19937_64(SHUFFLE_SEED));
        std::vector<std::size_t> shuffled;
        shuffled.reserve(todo.size());
        for (const std::size_t at : starts) {
            const std::size_t end = std::min(at + run, todo.size());
            shuffled.insert(shuffled.end(), todo.begin() + static_cast<std::ptrdiff_t>(at),
                            todo.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return shuffled;
    }
    static constexpr std::size_t STATE_RUNS = 64;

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
        todo = in_shuffled_runs(todo);
        // The last band's ways will be many, and met by many threads:
        // their table in huge pages (count_table.h). The empty lower bands
        // make some 1.4 million; a board of a few hundred states may make
        // a few hundred, each of which would zero a huge page of its own.
        if (threads() > 1 && (lower->empty || todo.size() >= MANY_STATES)) {
            met.use_huge_pages();
        }
        enter(Progress::Phase::states);
        {
            const Lower sizer(*lower, tables, stop);
            meter.start(todo.size() * std::max<std::uint64_t>(sizer.meter_units(), 1));
        }
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        auto work = [&]() {
            Lower counter(*lower, tables, stop);
            const bool metered = counter.meter_units() != 0;
            if (metered) {
                counter.meter_into(&meter);
            }
            for (std::size_t k = next++; k < todo.size(); k = next++) {
                const std::optional<std::uint64_t> count =
                    counter.count(sets_of(states[todo[k]].key));
                if (!count) {
                    return;
                }
                below[todo[k]] = *count;
                ++done;
                if (!metered) {
                    meter.add();
                }
            }
        };
        on_threads(std::min(threads(), std::max<std::size_t>(todo.size(), 1)), work);
        // (Stopped, a count below a state may be short even where it says
        // it is whole: none is kept.)
        if (done < todo.size() || stop.raised()) {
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
                pass.store(p);
                pass_count.store(passes);
                const StatePart states{part.part + p * part.parts, part.parts * passes,
                                       &first_symmetry};
                bool full = false;
                std::optional<Gathered> gathered = gather(board, states, full);
                if (!full && gathered && !decided) {
                    stats.top_states = gathered->states.size();
                    const Clock::time_point start = Clock::now();
                    enter(Progress::Phase::tables);
                    // (A choice cut short by the stop is not kept: the next
                    // count of this board chooses again.)
                    const bool made = decide(board, states, gathered->states) && !stop.raised();
                    stats.tables_seconds += seconds_since(start);
                    if (!made) {
                        undecide();
                        return std::nullopt;
                    }
                    // The index is read below the first band's own states:
                    // gathered by try_index, or the same as the canonical
                    // ones where no symmetry joins them.
                    if (way == Way::index && !first_symmetry.is_trivial()) {
                        gathered = std::move(own_gathered);
                    }
                    own_gathered.reset();
                }
                if (full) {
                    whole = false;
                    break;
                }
                if (!gathered) {
                    return std::nullopt;
                }
                std::vector<std::uint64_t> below;
                const Clock::time_point start = Clock::now();
                const bool counted = count_below(gathered->states, below);
                stats.states_seconds += seconds_since(start);
                if (!counted) {
                    return std::nullopt;
                }
                if (p == 0) {
                    stats.top_fillings = 0;
                    stats.top_states = 0;
                }
                stats.top_fillings += gathered->fillings;
                stats.top_states += gathered->states.size();
                for (std::size_t i = 0; i < below.size(); ++i) {
                    total = add_checked(total, gathered->states[i].fillings, below[i],
                                        gathered->renamings);
                }
            }
            if (whole) {
                stats.passes = passes;
                return total;
            }
            // The gathering's tables were full: again in twice the passes,
            // each of half the states.
            passes *= 2;
        }
    }

    // total + fillings * below * renamings. Past 2^128 - 1 cannot happen on
    // a 9x9 board (none has 2^73 completions): an invariant broken, never
    // a total given.
    static UInt128 add_checked(UInt128 total, std::uint64_t fillings, std::uint64_t below,
                               std::uint64_t renamings) {
        const std::optional<UInt128> term = counting::multiply(fillings, below);
        const std::optional<UInt128> renamed =
            term ? counting::multiply(*term, renamings) : std::nullopt;
        const std::optional<UInt128> sum = renamed ? counting::add(total, *renamed) : std::nullopt;
        if (!sum) {
            std::fputs("sudoku engine: a count passed 2^128 - 1\n", stderr);
            std::abort();
        }
        return *sum;
    }

    void take_table_stats() {
        stats.first_entries = first.size();
        stats.second_entries = met.size();
        stats.table_bytes = first.bytes() + met.bytes() + gather_bytes();
        stats.middle_whole = middle.has_value();
        stats.last_whole = last_whole.has_value();
    }

    std::optional<UInt128> count_until(const std::int32_t* cells, Clock::time_point deadline,
                                       std::int32_t layout, CountPart part) {
        stats = EngineStats{};
        stop.reset(deadline);
        count_began.store(Clock::now().time_since_epoch().count());
        enter(Progress::Phase::gathering);
        // (Idle again however the count ends.)
        struct Idle {
            Impl& impl;
            ~Idle() { impl.enter(Progress::Phase::idle); }
        } idle{*this};
        const Clues board = clues_of(cells, layout);
        prepare(board);
        stats.lower_empty = lower->empty;
        // (A deadline already past ends the count before it starts.)
        const std::optional<UInt128> total = stop.poll() ? std::nullopt : count_part(board, part);
        take_table_stats();
        return total;
    }
};

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>(options)) {}
Engine::~Engine() = default;

UInt128 Engine::count(const std::int32_t* cells, std::int32_t layout, CountPart part) {
    const std::optional<UInt128> total =
        impl_->count_until(cells, Clock::time_point::max(), layout, part);
    // (Nothing stops a count without a deadline.)
    SUDOKU_ASSERT(total.has_value());
    return *total;
}

std::optional<UInt128> Engine::count_until(const std::int32_t* cells, Clock::time_point deadline,
                                           std::int32_t layout, CountPart part) {
    return impl_->count_until(cells, deadline, layout, part);
}

const EngineStats& Engine::stats() const {
    return impl_->stats;
}

void Engine::stop() {
    impl_->stop.raise();
}

Progress Engine::progress() const {
    return impl_->progress();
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
