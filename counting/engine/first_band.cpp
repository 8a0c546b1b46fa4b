// The first band gathered: see first_band.h.
#include "first_band.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <memory>
#include <random>
#include <thread>

#include "column_state.h"
#include "count_table.h"
#include "sudoku_assert.h"

namespace sudoku::engine {

namespace {

// Of the values no clue uses and that the band does not hold yet, only the
// least is tried: the fillings are those whose unused values first appear
// (in the order the search places them) in ascending order.
class FirstAppearance {
public:
    explicit FirstAppearance(std::uint16_t unused) : unused_(unused) {}
    std::uint16_t allowed(std::uint16_t candidates) const {
        const auto fresh = static_cast<std::uint16_t>(unused_ & ~seen_);
        if (fresh == 0) {
            return candidates;
        }
        const auto least = static_cast<std::uint16_t>(fresh & -fresh);
        return static_cast<std::uint16_t>((candidates & ~fresh) | (candidates & least));
    }
    void placed(std::uint8_t v) {
        if ((unused_ & value_bit(v)) != 0 && times_[v - 1]++ == 0) {
            seen_ |= value_bit(v);
        }
    }
    void removed(std::uint8_t v) {
        if ((unused_ & value_bit(v)) != 0 && --times_[v - 1] == 0) {
            seen_ &= static_cast<std::uint16_t>(~value_bit(v));
        }
    }

private:
    std::uint16_t unused_;
    std::uint16_t seen_ = 0;
    std::array<std::uint8_t, SIDE> times_{};
};

// One thread's gathering: its table of states, and the prefixes it
// searches. The canonical forms it finds go into a table all threads
// share: each thread meets most of the quick images (on a board of four
// clues in a row, 39000 on one thread, some 35000 on each of 15), and a
// form costs some 40 microseconds.
class Gatherer {
public:
    Gatherer(const Symmetry& symmetry, const StatePart& part, std::size_t bytes, SharedTable& forms)
        : symmetry_(symmetry), part_(part), forms_(forms) {
        // (One table of forms serves one symmetry: the part's is the
        // states' own, or the states are kept as they are.)
        SUDOKU_ASSERT(part.by == nullptr || symmetry.is_trivial() || part.by == &symmetry);
        states_.allocate(bytes);
    }
    Gatherer(const Gatherer&) = delete;
    Gatherer& operator=(const Gatherer&) = delete;
    ~Gatherer() { forms_.tell(claims_); }

    // The band's fillings below prefix `prefix`; false when stopped or full.
    bool search(State s, FirstAppearance values, const Prefix& prefix, Stop& stop) {
        prefix.apply(s, values);
        Poller poller{&stop};
        auto filled = [&] { take(s.band_sets(0), poller); };
        const bool whole = fill_band(s, 0, filled, poller, values);
        fillings_ += filled_;
        filled_ = 0;
        return whole && !full_;
    }

    bool full() const { return full_; }
    std::uint64_t fillings() const { return fillings_; }
    const CountTable& states() const { return states_; }

private:
    void take(const ColumnSets& sets, Poller& poller) {
        filled_ += 1;
        const std::uint64_t key = canonical(symmetry_, sets);
        if (part_.parts > 1) {
            const std::uint64_t told = part_.by == nullptr      ? key_of(sets)
                                       : part_.by == &symmetry_ ? key
                                                                : canonical(*part_.by, sets);
            if (!part_.holds(told)) {
                return;
            }
        }
        std::uint64_t* slot = states_.find_or_add(key);
        if (slot == nullptr) {
            full_ = true;
            poller.stopped = true;
            return;
        }
        *slot += 1;
    }

    std::uint64_t canonical(const Symmetry& symmetry, const ColumnSets& sets) {
        if (symmetry.is_trivial()) {
            return key_of(sets);
        }
        const std::uint64_t quick = symmetry.quick(sets);
        if (const std::optional<std::uint64_t> known = forms_.find(quick)) {
            return *known;
        }
        const std::uint64_t form = symmetry.canonical(sets_of(quick));
        forms_.add(quick, form, claims_);
        return form;
    }

    const Symmetry& symmetry_;
    const StatePart& part_;
    CountTable states_;
    SharedTable& forms_;  // canonical forms by quick image
    SharedTable::Claims claims_;
    std::uint64_t fillings_ = 0;
    std::uint64_t filled_ = 0;
    bool full_ = false;
};

// The table of canonical forms is a cache, however full: 700000 forms at
// most (the boards of bench/boards take up to some 150000; a larger table
// has its pages touched, and zeroed, by a board of a few hundred forms).
constexpr std::size_t FORMS_BYTES_AT_MOST = std::size_t{16} << 20;

std::uint64_t factorial(int n) {
    std::uint64_t f = 1;
    for (int k = 2; k <= n; ++k) {
        f *= static_cast<std::uint64_t>(k);
    }
    return f;
}

}  // namespace

bool StatePart::holds(std::uint64_t key) const {
    return parts <= 1 || (key * 0xd6e8feb86659fd93ULL >> 7) % parts == part;
}

std::uint16_t unused_values(const Clues& board) {
    std::uint16_t used = 0;
    for (const std::uint8_t v : board) {
        if (v != 0) {
            // cppcheck-suppress useStlAlgorithm
            used |= value_bit(v);
        }
    }
    return static_cast<std::uint16_t>(ALL_VALUES & ~used);
}

std::optional<Gathered> gather_first_band(const Clues& board, const Symmetry& symmetry,
                                          const StatePart& part, std::size_t threads,
                                          std::size_t bytes, Stop& stop, WorkMeter* meter,
                                          bool& full) {
    full = false;
    Gathered gathered;
    State base;
    for (std::size_t cell = 0; cell < CELLS; ++cell) {
        if (board[cell] != 0 && !base.place(cell, board[cell])) {
            return gathered;  // a clue repeated: no filling
        }
    }
    if (base.any_dead(0, CELLS)) {
        return gathered;
    }
    const std::uint16_t unused = unused_values(board);
    gathered.renamings = factorial(std::popcount(unused));
    const FirstAppearance values(unused);

    std::vector<Prefix> parts = prefixes_for(base, 0, values, threads);
    std::shuffle(parts.begin(), parts.end(), std::mt19937_64(SHUFFLE_SEED));
    if (meter != nullptr) {
        meter->start(parts.size());
    }

    SharedTable forms;
    if (!symmetry.is_trivial() ||
        (part.parts > 1 && part.by != nullptr && !part.by->is_trivial())) {
        forms.allocate(std::min(bytes / 2, FORMS_BYTES_AT_MOST));
        if (threads > 1) {
            forms.use_huge_pages();
        }
    }
    const std::size_t state_bytes = bytes / 2;
    std::vector<std::unique_ptr<Gatherer>> gatherers;
    for (std::size_t t = 0; t < threads; ++t) {
        gatherers.push_back(
            std::make_unique<Gatherer>(symmetry, part, state_bytes / threads, forms));
    }
    // (A full table ends the gathering, not the count.) Thread t searches
    // the prefixes t, t + threads, ...: what each table holds, and so
    // whether one is full and the count takes more passes, is the same
    // however the threads are scheduled. The prefixes are shuffled, so each
    // thread's are a random sample of the band.
    Stop gathering(&stop);
    std::atomic<std::size_t> done{0};
    auto work = [&](std::size_t t) {
        Gatherer& g = *gatherers[t];
        for (std::size_t k = t; k < parts.size(); k += threads) {
            if (!g.search(base, values, parts[k], gathering)) {
                if (g.full()) {
                    gathering.raise();
                }
                return;
            }
            ++done;
            if (meter != nullptr) {
                meter->add();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(work, t);
    }
    work(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    full = std::any_of(gatherers.begin(), gatherers.end(), [](const auto& g) { return g->full(); });
    if (full || done < parts.size()) {
        return std::nullopt;
    }
    // The threads' tables added up, by key.
    std::vector<TopState>& states = gathered.states;
    for (const auto& g : gatherers) {
        gathered.fillings += g->fillings();
        g->states().for_each([&](std::uint64_t key, std::uint64_t n) {
            states.push_back({key, n});
        });
    }
    std::sort(states.begin(), states.end(),
              [](const TopState& a, const TopState& b) { return a.key < b.key; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (kept > 0 && states[kept - 1].key == states[i].key) {
            states[kept - 1].fillings += states[i].fillings;
        } else {
            states[kept++] = states[i];
        }
    }
    states.resize(kept);
    return gathered;
}

}  // namespace sudoku::engine
