// A lower band's fillings counted once: see band_table.h.
#include "band_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include "column_state.h"

namespace sudoku::engine {

namespace {

// The parts of a table of counts that each thread reads in turn, where
// they all read it.
constexpr std::size_t PARTS_A_THREAD = 4;

// f(k) for each k below `parts`, the threads taking them in turn.
template <class F>
void by_parts(std::size_t threads, std::size_t parts, const F& f) {
    std::atomic<std::size_t> next{0};
    on_threads(threads, [&] {
        for (std::size_t k = next++; k < parts; k = next++) {
            f(k);
        }
    });
}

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

std::unique_ptr<SharedCounts> band_counts(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, std::size_t bytes_at_most,
                                          std::size_t threads, Stop& stop, double keys_about) {
    const State base = placed_clues(board, ruled);
    if (base.any_dead(band * BAND_CELLS, (band + 1) * BAND_CELLS)) {
        return std::make_unique<SharedCounts>(1024, threads);  // (no filling)
    }
    AllValues all;
    const std::vector<Prefix> parts = prefixes_for(base, band, all, threads);
    // The table's room: first FIRST_ROOM keys, or room for the keys
    // expected where that is more, eight times as many each time it fills,
    // up to the bound. (The keys come fewer and fewer as a band's search
    // goes on, so a search that fills its table has done at most the share
    // of the work that the room is of the keys: the searches given up cost
    // less than a seventh of the last; but a middle band of 11 million
    // keys filled tables of 1 and of 8 million keys first.)
    constexpr std::size_t FIRST_ROOM = std::size_t{1} << 20;
    constexpr std::size_t ENTRY_BYTES = 2 * sizeof(std::uint64_t);
    std::size_t largest = 1024;
    while (largest * 2 * ENTRY_BYTES <= bytes_at_most) {
        largest *= 2;
    }
    if (largest * ENTRY_BYTES > bytes_at_most) {
        return nullptr;
    }
    std::unique_ptr<SharedCounts> counts;
    std::size_t first_room = FIRST_ROOM;
    while (first_room < largest &&
           static_cast<double>(first_room) * FULL_TENTHS / 10 < keys_about) {
        first_room *= 2;
    }
    for (std::size_t room = std::min(first_room, largest);; room = std::min(room * 8, largest)) {
        counts = std::make_unique<SharedCounts>(room, threads);
        // (Too many nodes or keys end the band's search, not the count.)
        Stop search(&stop);
        std::atomic<bool> full{false};
        std::atomic<std::uint64_t> nodes{0};
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        auto work = [&] {
            SharedCounts::Batch batch;
            for (std::size_t k = next++; k < parts.size(); k = next++) {
                State s = base;
                AllValues values;
                parts[k].apply(s, values);
                Poller poller{&search};
                auto filled = [&] {
                    if ((poller.nodes & 4095) == 0 &&
                        nodes.load(std::memory_order_relaxed) + poller.nodes > nodes_at_most) {
                        search.raise();
                    }
                    if (!counts->add(key_of(s.band_sets(band)), batch)) {
                        full.store(true, std::memory_order_relaxed);
                        search.raise();
                    }
                };
                const bool whole = fill_band(s, band, filled, poller);
                if (!counts->flush(batch)) {
                    full.store(true, std::memory_order_relaxed);
                    search.raise();
                }
                if (nodes.fetch_add(poller.nodes) + poller.nodes > nodes_at_most) {
                    search.raise();
                }
                if (!whole || search.raised()) {
                    search.raise();
                    return;
                }
                ++done;
            }
        };
        on_threads(threads, work);
        if (done == parts.size()) {
            break;
        }
        if (!full || room == largest || stop.raised() || nodes.load() > nodes_at_most) {
            return nullptr;
        }
        counts.reset();  // (its memory given back before the next is made)
    }
    return counts;
}

std::optional<BandFillings> band_fillings(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, std::size_t bytes_at_most,
                                          std::size_t threads, Stop& stop, double keys_about) {
    std::unique_ptr<SharedCounts> counts =
        band_counts(board, band, ruled, nodes_at_most, bytes_at_most, threads, stop, keys_about);
    if (counts == nullptr) {
        return std::nullopt;
    }
    // In the order of their keys, on the threads: each part of the table's
    // slots counts its keys by their first stack, then puts them in place
    // (by first stack, and in it by part), and each first stack's are
    // sorted. (One after another, the sort alone took a quarter of a
    // second on 15 threads: a fifth of the middle band's table.)
    const std::size_t parts = threads * PARTS_A_THREAD;
    std::vector<std::size_t> at(parts * STACK_TRIPLES, 0);  // by part, then first stack
    by_parts(threads, parts, [&](std::size_t k) {
        counts->for_each(k, parts, [&](std::uint64_t key, std::uint64_t) {
            ++at[k * STACK_TRIPLES + stacks_of(key)[0]];
        });
    });
    std::vector<std::size_t> first_starts(STACK_TRIPLES + 1, 0);
    std::size_t total = 0;
    for (std::size_t first = 0; first < STACK_TRIPLES; ++first) {
        first_starts[first] = total;
        for (std::size_t k = 0; k < parts; ++k) {
            total += std::exchange(at[k * STACK_TRIPLES + first], total);
        }
    }
    first_starts[STACK_TRIPLES] = total;
    BandFillings fillings(total);
    by_parts(threads, parts, [&](std::size_t k) {
        counts->for_each(k, parts, [&](std::uint64_t key, std::uint64_t n) {
            fillings[at[k * STACK_TRIPLES + stacks_of(key)[0]]++] = {key, n};
        });
    });
    counts.reset();
    by_parts(threads, STACK_TRIPLES, [&](std::size_t first) {
        std::sort(fillings.begin() + static_cast<std::ptrdiff_t>(first_starts[first]),
                  fillings.begin() + static_cast<std::ptrdiff_t>(first_starts[first + 1]));
    });
    // A state's fillings: at most 2^32 - 1 fit an index entry.
    if (std::any_of(fillings.begin(), fillings.end(), [](const auto& f) {
            return f.second > std::numeric_limits<std::uint32_t>::max();
        })) {
        return std::nullopt;
    }
    return fillings;
}

LastTable::LastTable(std::unique_ptr<SharedCounts> counts, std::size_t threads) {
    // Most lookups are of keys that are not there, and each reads slots up
    // to a free one: from a table filled up to its limit of seven tenths,
    // four or five on average (on 15 threads, a board's lookups took a
    // third longer), from one of two to four times its keys' room, one or
    // two.
    const std::size_t parts = threads * PARTS_A_THREAD;
    std::atomic<std::size_t> keys{0};
    by_parts(threads, parts, [&](std::size_t k) {
        std::size_t in_part = 0;
        counts->for_each(k, parts, [&](std::uint64_t, std::uint64_t) { ++in_part; });
        keys += in_part;
    });
    std::size_t room = 1024;
    while (room <= 2 * keys) {
        room *= 2;
    }
    if (room <= counts->room()) {
        counts_ = std::move(counts);
        return;
    }
    counts_ = std::make_unique<SharedCounts>(room, threads);
    by_parts(threads, parts, [&](std::size_t k) { counts->put_into(*counts_, k, parts); });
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

MiddleIndex::MiddleIndex(const BandFillings& fillings) : firsts_(STACK_TRIPLES) {
    // (The fillings come by key: by first stack, then second, then third.)
    entries_.reserve(fillings.size());
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    bool any = false;
    std::vector<std::uint16_t> firsts_of;  // each (first, second) pair's first
    for (const auto& [key, n] : fillings) {
        const std::array<std::uint16_t, BANDS> stacks = stacks_of(key);
        if (!any || stacks[0] != first || stacks[1] != second) {
            first = stacks[0];
            second = stacks[1];
            any = true;
            starts_.push_back(static_cast<std::uint32_t>(entries_.size()));
            firsts_of.push_back(first);
            firsts_[first].seconds[second / 64] |= std::uint64_t{1} << (second % 64);
        }
        entries_.push_back({stacks[2], static_cast<std::uint32_t>(n)});
    }
    starts_.push_back(static_cast<std::uint32_t>(entries_.size()));
    // Each first stack's pairs start at the first of its own in starts_
    // (the end, for one with none); the bits before each word.
    std::size_t pair = 0;
    for (std::size_t f = 0; f < STACK_TRIPLES; ++f) {
        while (pair < firsts_of.size() && firsts_of[pair] < f) {
            ++pair;
        }
        firsts_[f].first_start = static_cast<std::uint32_t>(
            pair < firsts_of.size() && firsts_of[pair] == f ? pair : starts_.size() - 1);
        std::uint16_t before = 0;
        for (std::size_t w = 0; w < WORDS; ++w) {
            firsts_[f].before[w] = before;
            before = static_cast<std::uint16_t>(before + bits_in(firsts_[f].seconds[w]));
        }
    }
}

}  // namespace sudoku::engine
