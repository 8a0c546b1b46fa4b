// A lower band's fillings counted once, by the column state they make:
// the middle band's, indexed by the state of its first stack so that the
// ones that fit a first band's state are found without a search, and the
// last band's, so that the ways below two full bands are a lookup.
//
// Below a first band whose stacks are a0 a1 a2, a middle band's state
// b0 b1 b2 fits when each b_s fits under a_s (STACK_FITS of the 1680 do):
// the entries of each of the 56 b0 that fit a0 are read in a row, and those
// whose b1 and b2 fit too are the middle fillings below the state, each
// with the last band's count of the sets the columns then lack.
//
// Either is made only when the band's fillings are few enough: a search
// of at most a bound of nodes, and a table within its share of memory.
#ifndef SUDOKU_ENGINE_BAND_TABLE_H
#define SUDOKU_ENGINE_BAND_TABLE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "band_search.h"
#include "column_state.h"
#include "count_table.h"
#include "grid.h"

namespace sudoku::engine {

// Which clues rule a lower band's fillings out: the lower bands' alone,
// when the first band's states are canonical forms under the symmetry of
// the lower clues (which need not hold the first band's own clues where
// the board has them); or every clue, when they are the first band's own
// column sets.
enum class Ruled { by_lower_clues, by_every_clue };

// The fillings of band `band` (1 or 2) of `board` (the clues of `ruled`
// placed, so that a value they hold in a column is never tried there), by
// key, in order, searched on `threads` threads: nothing when the search
// takes more than `nodes_at_most` nodes, its tables more than
// `bytes_at_most` bytes, or the count is stopped. `keys_about`, where
// known, is about how many keys to expect (estimate_band's fillings, which
// are at least as many): the table is made with room for them at once.
using BandFillings = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
std::optional<BandFillings> band_fillings(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, std::size_t bytes_at_most,
                                          std::size_t threads, Stop& stop, double keys_about = 0);

// The same as the table the threads counted them in; null where
// band_fillings gives nothing.
std::unique_ptr<SharedCounts> band_counts(const Clues& board, std::size_t band, Ruled ruled,
                                          std::uint64_t nodes_at_most, std::size_t bytes_at_most,
                                          std::size_t threads, Stop& stop, double keys_about = 0);

// The size of a lower band's search (as band_fillings makes it), by random
// descents (Knuth's estimator): its fillings and its nodes, on average over
// `probes` descents of a fixed seed.
struct BandSize {
    double fillings = 0;
    double nodes = 0;
};
BandSize estimate_band(const Clues& board, std::size_t band, Ruled ruled, std::size_t probes);

// The last band's fillings by their key, from the table they were counted
// in (band_counts of band 2): that one, or where it is full enough to be
// slow to read, a roomier one made from it on `threads` threads.
class LastTable {
public:
    LastTable(std::unique_ptr<SharedCounts> counts, std::size_t threads);
    std::uint64_t ways(std::uint64_t key) const { return counts_->find(key); }
    void fetch(std::uint64_t key) const { counts_->fetch(key); }
    std::size_t bytes() const { return counts_->bytes(); }

private:
    std::unique_ptr<SharedCounts> counts_;
};

// The middle band's fillings by key, indexed by their first two stacks:
// for each first stack, the second stacks present (a set of the 1680, as
// bits, with the count of bits before each word) and where each one's
// entries start. Below a first band a0 a1 a2, each b0 of the 56 that fit
// a0 and each b1 of the 56 that fit a1 is one test of a bit; the entries
// of the pairs present are read, and those whose b2 fits a2 are the
// fillings below.
class MiddleIndex {
public:
    explicit MiddleIndex(const BandFillings& fillings);

    // The completions below a first band of state `top` (its key), with
    // the last band's counts from `last` (any callable of a lacking state's
    // key). `fetch` is called with each key some lookups before `last` is,
    // so that the table's slot can be fetched ahead: each lookup is a read
    // at random of a table larger than the caches, and in turn they would
    // wait for memory one by one. `scanned` is raised by the entries read.
    template <class Fetch, class Last>
    std::uint64_t below(std::uint64_t top, const Fetch& fetch, const Last& last,
                        std::uint64_t& scanned) const;

    std::size_t states() const { return entries_.size(); }
    std::size_t bytes() const {
        return entries_.size() * sizeof(Entry) + starts_.size() * sizeof(std::uint32_t) +
               firsts_.size() * sizeof(First);
    }

private:
    static constexpr std::size_t WORDS = (STACK_TRIPLES + 63) / 64;
    struct Entry {
        std::uint16_t third;  // the third stack's rank
        std::uint32_t fillings;
    };
    struct First {
        std::array<std::uint64_t, WORDS> seconds{};  // the second stacks present
        std::array<std::uint16_t, WORDS> before{};   // the bits before each word
        std::uint32_t first_start = 0;               // in starts_
    };
    // The entries of (first, second), or an empty range when none.
    std::pair<std::uint32_t, std::uint32_t> range(std::uint16_t first, std::uint16_t second) const {
        const First& f = firsts_[first];
        const std::uint64_t word = f.seconds[second / 64];
        const std::uint64_t bit = std::uint64_t{1} << (second % 64);
        if ((word & bit) == 0) {
            return {0, 0};
        }
        const std::size_t r = f.first_start + f.before[second / 64] + bits_in(word & (bit - 1));
        return {starts_[r], starts_[r + 1]};
    }
    // (A count of bits without the runtime's popcount: see grid.h.)
    static std::uint32_t bits_in(std::uint64_t x) {
        x = x - ((x >> 1) & 0x5555555555555555ULL);
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
        return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
    }
    std::vector<Entry> entries_;         // by first, second, then third stack
    std::vector<std::uint32_t> starts_;  // of each (first, second) present, and the end
    std::vector<First> firsts_;          // STACK_TRIPLES of them
};

template <class Fetch, class Last>
std::uint64_t MiddleIndex::below(std::uint64_t top, const Fetch& fetch, const Last& last,
                                 std::uint64_t& scanned) const {
    const StackTables& t = stack_tables();
    const std::array<std::uint16_t, BANDS> a = stacks_of(top);
    const auto& top0 = t.stack[a[0]];
    const auto& top1 = t.stack[a[1]];
    const auto& top2 = t.stack[a[2]];
    const auto& fits2 = t.fits_bits[a[2]];
    auto lack = [](const auto& above, const auto& middle) {
        return stack_rank(static_cast<std::uint16_t>(ALL_VALUES & ~(above[0] | middle[0])),
                          static_cast<std::uint16_t>(ALL_VALUES & ~(above[1] | middle[1])),
                          static_cast<std::uint16_t>(ALL_VALUES & ~(above[2] | middle[2])));
    };
    // The lookups in a ring of AHEAD: a key is fetched as it comes, and
    // looked up when AHEAD more have come (or at the end).
    constexpr std::size_t AHEAD = 16;
    std::array<std::uint64_t, AHEAD> keys{};
    std::array<std::uint32_t, AHEAD> times{};
    std::size_t pending = 0;
    std::uint64_t sum = 0;
    auto look_up = [&](std::uint64_t key, std::uint32_t fillings) {
        fetch(key);
        const std::size_t at = pending++ % AHEAD;
        if (pending > AHEAD) {
            sum += times[at] * last(keys[at]);
        }
        keys[at] = key;
        times[at] = fillings;
    };
    for (const std::uint16_t b0 : t.fits[a[0]]) {
        if (firsts_[b0].first_start == starts_.size() - 1) {
            continue;  // no entry of this first stack
        }
        const std::uint16_t lack0 = lack(top0, t.stack[b0]);
        for (const std::uint16_t b1 : t.fits[a[1]]) {
            const auto [begin, end] = range(b0, b1);
            if (begin == end) {
                continue;
            }
            scanned += end - begin;
            const std::uint16_t lack1 = lack(top1, t.stack[b1]);
            for (std::uint32_t i = begin; i < end; ++i) {
                const Entry& e = entries_[i];
                if ((fits2[e.third / 64] >> (e.third % 64) & 1) == 0) {
                    continue;
                }
                look_up(key_of_stacks(lack0, lack1, lack(top2, t.stack[e.third])), e.fillings);
            }
        }
    }
    for (std::size_t k = pending > AHEAD ? pending - AHEAD : 0; k < pending; ++k) {
        sum += times[k % AHEAD] * last(keys[k % AHEAD]);
    }
    return sum;
}

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_BAND_TABLE_H
