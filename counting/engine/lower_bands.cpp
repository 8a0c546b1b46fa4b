// The bands below the first: see lower_bands.h.
#include "lower_bands.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

#include "column_state.h"

namespace sudoku::engine {

namespace {

// A symmetry of the last band's clues of more column orders than this is
// cut to its free renaming: its canonical form is taken at every filling of
// the middle band, and costs a few nanoseconds an order.
constexpr std::size_t LAST_ORDERS_AT_MOST = 8;

}  // namespace

LowerBoard::LowerBoard(const Clues& clues)
    : board(clues), last(Symmetry::below(clues, 2, LAST_ORDERS_AT_MOST)) {
    empty = lower_bands_empty(board);
    for (std::size_t cell = 0; cell < BAND_CELLS; ++cell) {
        base.value[cell] = OUTSIDE;
    }
    for (std::size_t cell = BAND_CELLS; cell < CELLS; ++cell) {
        if (board[cell] != 0) {
            const bool placed = base.place(cell, board[cell]);
            assert(placed);  // the loader refuses a repeated clue
            (void)placed;
        }
    }
}

ColumnSets lacking(const ColumnSets& top, const ColumnSets& middle) {
    ColumnSets lack{};
    for (std::size_t j = 0; j < SIDE; ++j) {
        assert((top[j] & middle[j]) == 0);
        lack[j] = static_cast<std::uint16_t>(ALL_VALUES & ~(top[j] | middle[j]));
    }
    return lack;
}

std::optional<std::uint64_t> Lower::count(const ColumnSets& top) {
    if (board_.empty) {
        return by_empty_bands(top);
    }
    if (tables_.middle != nullptr) {
        return by_index(top);
    }
    return by_search(top, ~std::uint64_t{0});
}

std::optional<std::uint64_t> Lower::by_index(const ColumnSets& top) {
    if (stop_.poll()) {
        return std::nullopt;
    }
    if (tables_.last != nullptr) {
        return tables_.middle->below(
            key_of(top), [this](std::uint64_t key) { tables_.last->fetch(key); },
            [this](std::uint64_t key) { return tables_.last->ways(key); }, scanned_);
    }
    const std::uint64_t sum = tables_.middle->below(
        key_of(top), [this](std::uint64_t key) { tables_.met->fetch(key); },
        [this](std::uint64_t key) { return met_ways(key); }, scanned_);
    // (A search of the last band that the stop cut short gave a part of its
    // ways: the sum is then no count.)
    if (stop_.raised()) {
        return std::nullopt;
    }
    return sum;
}

// The last band's ways below columns that lack the sets of `key`, as met:
// kept by their canonical form, counted by a search of the last band when
// new.
std::uint64_t Lower::met_ways(std::uint64_t key) {
    if (const std::optional<std::uint64_t> known = tables_.met->find(key)) {
        return *known;
    }
    const ColumnSets lack = sets_of(key);
    const std::uint64_t form = board_.last.is_trivial() ? key : board_.last.canonical(lack);
    if (form != key) {
        if (const std::optional<std::uint64_t> known = tables_.met->find(form)) {
            tables_.met->add(key, *known, claims_);
            return *known;
        }
    }
    State s = board_.base;
    // (The middle band's open cells are not searched: OUTSIDE, so that
    // none of them is taken for a dead end.)
    for (std::size_t cell = BAND_CELLS; cell < 2 * BAND_CELLS; ++cell) {
        if (s.value[cell] == 0) {
            s.value[cell] = OUTSIDE;
        }
    }
    bool fits = true;
    for (std::size_t cell = 2 * BAND_CELLS; cell < CELLS; ++cell) {
        // (A clue of the last band must be one of the values its column lacks.)
        fits = fits && (board_.board[cell] == 0 ||
                        (lack[cell % SIDE] & value_bit(board_.board[cell])) != 0);
    }
    for (std::size_t j = 0; j < SIDE; ++j) {
        s.units.add_to_column(
            j, static_cast<std::uint16_t>(ALL_VALUES & ~lack[j] & ~s.units.column(j)));
    }
    std::uint64_t ways = 0;
    if (fits && !s.any_dead(2 * BAND_CELLS, CELLS)) {
        Poller poller{&stop_};
        auto filled = [&] { ++ways; };
        if (!fill_band(s, 2, filled, poller)) {
            return ways;  // stopped: not kept (the count is given up)
        }
        nodes_ += poller.nodes;
    }
    tables_.met->add(form, ways, claims_);
    if (form != key) {
        tables_.met->add(key, ways, claims_);
    }
    return ways;
}

std::optional<std::uint64_t> Lower::by_search(const ColumnSets& top, std::uint64_t nodes_at_most) {
    State s = board_.base;
    for (std::size_t j = 0; j < SIDE; ++j) {
        if ((s.units.column(j) & top[j]) != 0) {
            return 0;
        }
        s.units.add_to_column(j, top[j]);
    }
    if (s.any_dead(BAND_CELLS, CELLS)) {
        return 0;
    }
    Poller poller{&stop_};
    std::uint64_t sum = 0;
    auto middle_filled = [&] {
        sum += last_ways(lacking(top, s.band_sets(1)), poller, s);
        if (poller.nodes > nodes_at_most) {
            poller.stopped = true;
        }
    };
    const bool whole = fill_band(s, 1, middle_filled, poller);
    nodes_ += poller.nodes;
    if (!whole) {
        return std::nullopt;
    }
    return sum;
}

// The last band's fillings below the two bands of `s`, whose columns lack
// `lack`: kept by the canonical form of `lack` under the last band's
// symmetry, counted when new. (A count cut short by the stop is not kept.)
std::uint64_t Lower::last_ways(const ColumnSets& lack, Poller& poller, State& s) {
    if (tables_.last != nullptr) {
        return tables_.last->ways(key_of(lack));
    }
    // The state itself first: most lookups find it, and its canonical form
    // (a few dozen nanoseconds an order) is taken only when they do not.
    const std::uint64_t raw = key_of(lack);
    if (const std::optional<std::uint64_t> known = tables_.met->find(raw)) {
        return *known;
    }
    const std::uint64_t key = board_.last.is_trivial() ? raw : board_.last.canonical(lack);
    if (key != raw) {
        if (const std::optional<std::uint64_t> known = tables_.met->find(key)) {
            tables_.met->add(raw, *known, claims_);
            return *known;
        }
    }
    std::uint64_t ways = 0;
    auto filled = [&] { ++ways; };
    if (fill_band(s, 2, filled, poller)) {
        tables_.met->add(key, ways, claims_);
        if (key != raw) {
            tables_.met->add(raw, ways, claims_);
        }
    }
    return ways;
}

// The ways of an empty band with these column sets, kept by the key of
// its columns and stacks put in order (which does not change them).
std::uint64_t Lower::empty_ways(const ColumnSets& sets) {
    const std::uint64_t key = ordered_key(sets);
    if (const std::optional<std::uint64_t> known = tables_.met->find(key)) {
        return *known;
    }
    const std::uint64_t ways = empty_band_ways(sets);
    tables_.met->add(key, ways, claims_);
    return ways;
}

std::optional<std::uint64_t> Lower::by_empty_bands(const ColumnSets& top) {
    // For each stack, its STACK_FITS pairs of column sets (middle, last).
    using Sets = std::array<std::uint16_t, BAND_ROWS>;
    std::array<std::array<std::pair<Sets, Sets>, STACK_FITS>, BANDS> choices{};
    const StackTables& tables = stack_tables();
    for (std::size_t st = 0; st < BANDS; ++st) {
        const std::uint16_t rank =
            stack_rank(top[BAND_ROWS * st], top[BAND_ROWS * st + 1], top[BAND_ROWS * st + 2]);
        for (std::size_t k = 0; k < STACK_FITS; ++k) {
            const auto& x = tables.stack[tables.fits[rank][k]];
            Sets y{};
            for (std::size_t c = 0; c < BAND_ROWS; ++c) {
                y[c] = static_cast<std::uint16_t>(ALL_VALUES & ~(top[BAND_ROWS * st + c] | x[c]));
            }
            choices[st][k] = {x, y};
        }
    }
    std::uint64_t sum = 0;
    ColumnSets x{};
    ColumnSets y{};
    for (const auto& [x0, y0] : choices[0]) {
        std::copy(x0.begin(), x0.end(), x.begin());
        std::copy(y0.begin(), y0.end(), y.begin());
        // (The stop polled every 56^2 pairs, a few milliseconds.)
        if (stop_.poll()) {
            return std::nullopt;
        }
        if (meter_ != nullptr) {
            meter_->add();
        }
        for (const auto& [x1, y1] : choices[1]) {
            std::copy(x1.begin(), x1.end(), x.begin() + 3);
            std::copy(y1.begin(), y1.end(), y.begin() + 3);
            for (const auto& [x2, y2] : choices[2]) {
                std::copy(x2.begin(), x2.end(), x.begin() + 6);
                std::copy(y2.begin(), y2.end(), y.begin() + 6);
                const std::uint64_t middle = empty_ways(x);
                if (middle != 0) {
                    sum += middle * empty_ways(y);
                }
            }
        }
    }
    return sum;
}

// In each stack, each column spreads its three values over the three rows
// (6^3 ways: the values each row gets there); a filling is a way for each
// stack whose rows are disjoint. The first two stacks are chosen, the
// third's rows are then the rest, which must be one of its ways: one value
// of each of its columns in each row. Renaming the rows keeps a filling
// one, so the first column of the first stack is kept in one order and the
// count taken six times.
std::uint64_t empty_band_ways(const ColumnSets& sets) {
    struct Rows {
        std::uint16_t r0, r1, r2;
    };
    std::array<std::array<std::uint16_t, BAND_ROWS>, SIDE> bits{};
    for (std::size_t j = 0; j < SIDE; ++j) {
        std::uint16_t m = sets[j];
        for (std::size_t k = 0; k < BAND_ROWS; ++k) {
            bits[j][k] = static_cast<std::uint16_t>(m & -m);
            m = static_cast<std::uint16_t>(m & (m - 1));
        }
    }
    auto ways_of = [&](std::size_t stack, std::size_t first_orders, Rows* out) {
        std::size_t n = 0;
        for (std::size_t a = 0; a < first_orders; ++a) {
            for (const auto& pb : ORDERS_3) {
                for (const auto& pc : ORDERS_3) {
                    const auto& pa = ORDERS_3[a];
                    const auto& b0 = bits[BAND_ROWS * stack];
                    const auto& b1 = bits[BAND_ROWS * stack + 1];
                    const auto& b2 = bits[BAND_ROWS * stack + 2];
                    out[n++] = {static_cast<std::uint16_t>(b0[pa[0]] | b1[pb[0]] | b2[pc[0]]),
                                static_cast<std::uint16_t>(b0[pa[1]] | b1[pb[1]] | b2[pc[1]]),
                                static_cast<std::uint16_t>(b0[pa[2]] | b1[pb[2]] | b2[pc[2]])};
                }
            }
        }
        return n;
    };
    std::array<Rows, STACK_ROW_SPLITS> first{};
    std::array<Rows, STACK_ROW_SPLITS> second{};
    const std::size_t n0 = ways_of(0, 1, first.data());
    const std::size_t n1 = ways_of(1, ORDERS_OF_THREE, second.data());
    const std::uint16_t t0 = sets[6];
    const std::uint16_t t1 = sets[7];
    std::uint64_t ways = 0;
    for (std::size_t i = 0; i < n0; ++i) {
        const Rows a = first[i];
        for (std::size_t k = 0; k < n1; ++k) {
            const Rows b = second[k];
            if (((a.r0 & b.r0) | (a.r1 & b.r1) | (a.r2 & b.r2)) != 0) {
                continue;
            }
            const auto c0 = static_cast<std::uint16_t>(ALL_VALUES & ~(a.r0 | b.r0));
            const auto c1 = static_cast<std::uint16_t>(ALL_VALUES & ~(a.r1 | b.r1));
            // One value of each column of the third stack in rows 0 and 1
            // (row 2 then holds the third of each).
            ways += count_values(static_cast<std::uint16_t>(c0 & t0)) == 1 &&
                            count_values(static_cast<std::uint16_t>(c0 & t1)) == 1 &&
                            count_values(static_cast<std::uint16_t>(c1 & t0)) == 1 &&
                            count_values(static_cast<std::uint16_t>(c1 & t1)) == 1
                        ? 1
                        : 0;
        }
    }
    return ways * ORDERS_OF_THREE;
}

}  // namespace sudoku::engine
