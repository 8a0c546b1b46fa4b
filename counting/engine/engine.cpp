// The counting engine: see engine.h.
#include "engine.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "file.h"
#include "units.h"

namespace sudoku::engine {

namespace {

constexpr std::uint16_t ALL = 0x1ff;
constexpr std::uint64_t NO_KEY = ~std::uint64_t{0};
constexpr std::uint64_t FACTORIAL_9 = 362880;
// A stack's column state: an ordered partition of the nine values into
// three triples, 84 * 20 of them.
constexpr std::uint64_t STACK_STATES = 1680;

// The ranks of a stack's column triples, and the maps of the symmetry.
struct KeyTables {
    std::array<std::uint8_t, 512> rank84{};  // 3-subsets of 9
    std::array<std::uint16_t, 84> mask84{};
    std::array<std::array<std::uint8_t, 512>, 84> rank20{};  // 3 of the other 6
    std::array<std::array<std::uint16_t, 20>, 84> mask20{};
    // For each of the 1296 maps (the stacks reordered, the columns of each
    // reordered), a value's signature (its column in stack 0, 1 and 2, as
    // base-3 digits) mapped.
    std::array<std::array<std::uint8_t, 27>, 1296> transform{};

    KeyTables() {
        std::uint8_t i = 0;
        for (std::uint16_t m = 0; m < 512; ++m) {
            if (std::popcount(m) == 3) {
                rank84[m] = i;
                mask84[i++] = m;
            }
        }
        for (std::size_t r = 0; r < 84; ++r) {
            std::uint8_t j = 0;
            for (std::uint16_t m = 0; m < 512; ++m) {
                if (std::popcount(m) == 3 && (m & mask84[r]) == 0) {
                    rank20[r][m] = j;
                    mask20[r][j++] = m;
                }
            }
        }
        constexpr std::array<std::array<std::uint8_t, 3>, 6> perms = {
            {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
        std::size_t t = 0;
        for (const auto& stacks : perms) {
            for (const auto& p0 : perms) {
                for (const auto& p1 : perms) {
                    for (const auto& p2 : perms) {
                        const std::array<const std::array<std::uint8_t, 3>*, 3> within = {&p0, &p1,
                                                                                          &p2};
                        for (std::uint8_t sig = 0; sig < 27; ++sig) {
                            const std::array<std::uint8_t, 3> digit = {
                                static_cast<std::uint8_t>(sig / 9),
                                static_cast<std::uint8_t>(sig / 3 % 3),
                                static_cast<std::uint8_t>(sig % 3)};
                            std::uint8_t mapped = 0;
                            for (std::size_t k = 0; k < 3; ++k) {
                                mapped = static_cast<std::uint8_t>(mapped * 3 +
                                                                   (*within[k])[digit[stacks[k]]]);
                            }
                            transform[t][sig] = mapped;
                        }
                        ++t;
                    }
                }
            }
        }
    }
};

const KeyTables& key_tables() {
    static const KeyTables tables;
    return tables;
}

// The key of nine column sets whose stacks are each a partition of the
// values: below 1680^3.
std::uint64_t key_of(const std::array<std::uint16_t, 9>& cols) {
    const KeyTables& t = key_tables();
    std::array<std::uint64_t, 3> stack{};
    for (std::size_t s = 0; s < 3; ++s) {
        const std::uint8_t r = t.rank84[cols[3 * s]];
        stack[s] = static_cast<std::uint64_t>(r) * 20U + t.rank20[r][cols[3 * s + 1]];
    }
    return (stack[0] * STACK_STATES + stack[1]) * STACK_STATES + stack[2];
}

std::array<std::uint16_t, 9> cols_of(std::uint64_t key) {
    const KeyTables& t = key_tables();
    std::array<std::uint16_t, 9> cols{};
    for (std::size_t s = 3; s-- > 0;) {
        const auto stack = static_cast<std::size_t>(key % STACK_STATES);
        key /= STACK_STATES;
        cols[3 * s] = t.mask84[stack / 20];
        cols[3 * s + 1] = t.mask20[stack / 20][stack % 20];
        cols[3 * s + 2] = static_cast<std::uint16_t>(ALL & ~(cols[3 * s] | cols[3 * s + 1]));
    }
    return cols;
}

// A key with the columns of each stack in order and the stacks in order:
// a cheap step towards the least form (both reorderings belong to the
// symmetry), so that the keys met are far fewer before the costly step.
// Three values in order, in place.
template <class T>
void order3(T& a, T& b, T& c) {
    if (a > b) {
        std::swap(a, b);
    }
    if (b > c) {
        std::swap(b, c);
    }
    if (a > b) {
        std::swap(a, b);
    }
}

std::uint64_t ordered_key(std::array<std::uint16_t, 9> cols) {
    const KeyTables& t = key_tables();
    std::array<std::uint32_t, 3> stacks{};
    for (std::size_t st = 0; st < 3; ++st) {
        std::uint16_t* c = &cols[3 * st];
        order3(c[0], c[1], c[2]);
        const std::uint8_t r = t.rank84[c[0]];
        stacks[st] = r * 20U + t.rank20[r][c[1]];
    }
    order3(stacks[0], stacks[1], stacks[2]);
    return (stacks[0] * STACK_STATES + stacks[1]) * STACK_STATES + stacks[2];
}

// A step further for the first band's keys: the values renamed so that
// the first stack's columns hold 1-3, 4-6 and 7-9, then ordered_key: every
// key then has one of at most 280^2 forms, of which the costly step sees
// each once.
std::uint64_t renamed_key(const std::array<std::uint16_t, 9>& cols) {
    std::array<std::uint16_t, 9> name{};
    std::uint16_t next = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::uint16_t m = cols[k]; m != 0; m = static_cast<std::uint16_t>(m & (m - 1))) {
            name[static_cast<std::size_t>(std::countr_zero(m))] =
                static_cast<std::uint16_t>(1U << next++);
        }
    }
    std::array<std::uint16_t, 9> renamed{};
    for (std::size_t j = 0; j < 9; ++j) {
        for (std::uint16_t m = cols[j]; m != 0; m = static_cast<std::uint16_t>(m & (m - 1))) {
            renamed[j] |= name[static_cast<std::size_t>(std::countr_zero(m))];
        }
    }
    return ordered_key(renamed);
}

// The least form of a key under the renaming of values and the
// reorderings of columns within stacks and of stacks: each value is its
// signature (which column of each stack holds it); renaming sorts them; the
// least sorted signatures over the 1296 maps are the form, given back as
// the key of a board that has them.
std::uint64_t canonical_key(std::uint64_t key) {
    const KeyTables& t = key_tables();
    const std::array<std::uint16_t, 9> cols = cols_of(key);
    std::array<std::uint8_t, 9> sig{};
    for (std::size_t v = 0; v < 9; ++v) {
        std::uint8_t s = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint16_t bit = static_cast<std::uint16_t>(1U << v);
            const std::uint8_t column = (cols[3 * k] & bit) != 0       ? 0
                                        : (cols[3 * k + 1] & bit) != 0 ? 1
                                                                       : 2;
            s = static_cast<std::uint8_t>(s * 3 + column);
        }
        sig[v] = s;
    }
    std::uint64_t best = NO_KEY;
    for (const auto& map : t.transform) {
        std::array<std::uint8_t, 9> mapped{};
        for (std::size_t v = 0; v < 9; ++v) {
            // Insertion of the mapped signature in order.
            const std::uint8_t x = map[sig[v]];
            std::size_t i = v;
            for (; i > 0 && mapped[i - 1] > x; --i) {
                mapped[i] = mapped[i - 1];
            }
            mapped[i] = x;
        }
        const std::uint64_t packed =
            std::accumulate(mapped.begin(), mapped.end(), std::uint64_t{0},
                            [](std::uint64_t sum, std::uint8_t x) { return sum << 5 | x; });
        best = std::min(best, packed);
    }
    std::array<std::uint16_t, 9> form{};
    for (std::size_t v = 9; v-- > 0;) {
        const auto s = static_cast<std::uint32_t>(best & 31U);
        best >>= 5;
        const std::array<std::uint32_t, 3> digit = {s / 9, s / 3 % 3, s % 3};
        for (std::size_t k = 0; k < 3; ++k) {
            form[3 * k + digit[k]] |= static_cast<std::uint16_t>(1U << v);
        }
    }
    return key_of(form);
}

// A table of counts by key, allocated once: open addressing, and full at
// seven tenths, when it takes no more (the caller counts again instead).
// Its memory is the kernel's zero pages until written (calloc), so a large
// bound costs nothing that is not used; it is emptied at once by a new
// generation number, not by writing it all.
class CountTable {
public:
    CountTable() = default;
    CountTable(const CountTable&) = delete;
    CountTable& operator=(const CountTable&) = delete;
    ~CountTable() {
        std::free(entries_);
        std::free(used_);
    }

    void allocate(std::size_t bytes) {
        std::size_t capacity = 64;
        while (capacity * 2 * (sizeof(Entry) + sizeof(std::size_t)) <= bytes) {
            capacity *= 2;
        }
        std::free(entries_);
        std::free(used_);
        limit_ = capacity / 10 * 7;
        entries_ = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
        used_ = static_cast<std::size_t*>(std::calloc(limit_ + 1, sizeof(std::size_t)));
        if (entries_ == nullptr || used_ == nullptr) {
            throw std::bad_alloc();
        }
        capacity_ = capacity;
        mask_ = capacity - 1;
        size_ = 0;
        generation_ = 1;
    }
    void clear() {
        if (size_ == 0) {
            return;
        }
        size_ = 0;
        if (++generation_ == GENERATIONS) {
            std::fill(entries_, entries_ + capacity_, Entry{});
            generation_ = 1;
        }
    }
    const std::uint64_t* find(std::uint64_t key) const {
        const std::uint64_t tag = tag_of(key);
        for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
            if (entries_[i].tag == tag) {
                return &entries_[i].value;
            }
            if (!live(entries_[i])) {
                return nullptr;
            }
        }
    }
    // The value of `key`, made 0 when new; null when the table is full.
    std::uint64_t* find_or_add(std::uint64_t key) {
        const std::uint64_t tag = tag_of(key);
        std::size_t i = slot(key);
        for (; live(entries_[i]); i = (i + 1) & mask_) {
            if (entries_[i].tag == tag) {
                return &entries_[i].value;
            }
        }
        if (size_ >= limit_) {
            return nullptr;
        }
        used_[size_++] = i;
        entries_[i] = {tag, 0};
        return &entries_[i].value;
    }
    // Each entry of this generation, by the log of the slots written, so
    // that a large table that holds little is not read whole.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t k = 0; k < size_; ++k) {
            const Entry& entry = entries_[used_[k]];
            f((entry.tag & KEY_MASK) - 1, entry.value);
        }
    }
    std::size_t size() const { return size_; }
    std::size_t bytes() const { return capacity_ * sizeof(Entry) + limit_ * sizeof(std::size_t); }

private:
    // An entry: its key + 1 in the low 34 bits (keys are below 1680^3 <
    // 2^33; 0 is no key) and the generation it was written in above them.
    struct Entry {
        std::uint64_t tag = 0;
        std::uint64_t value = 0;
    };
    static constexpr std::uint64_t KEY_MASK = (std::uint64_t{1} << 34) - 1;
    static constexpr std::uint64_t GENERATIONS = std::uint64_t{1} << 30;
    std::uint64_t tag_of(std::uint64_t key) const { return generation_ << 34 | (key + 1); }
    bool live(const Entry& entry) const { return entry.tag >> 34 == generation_; }
    std::size_t slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 17) & mask_;
    }
    Entry* entries_ = nullptr;
    std::size_t* used_ = nullptr;  // the slots written in this generation
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t limit_ = 0;
    std::size_t size_ = 0;
    std::uint64_t generation_ = 1;
};

// The cells that share a row, a column or a box with each cell.
struct Geometry {
    std::array<std::array<std::uint8_t, 20>, 81> peers{};
    Geometry() {
        const counting::CellUnits& u = counting::CELL_UNITS;
        for (std::uint8_t i = 0; i < 81; ++i) {
            std::size_t n = 0;
            for (std::uint8_t j = 0; j < 81; ++j) {
                if (j != i &&
                    (u.row[j] == u.row[i] || u.col[j] == u.col[i] || u.box[j] == u.box[i])) {
                    peers[i][n++] = j;
                }
            }
        }
    }
};

const Geometry& geometry() {
    static const Geometry g;
    return g;
}

// The board being filled: its values and the values each row, column and
// box holds. A cell of a band above the one being counted is OUTSIDE: its
// values reach the search only through the columns.
constexpr std::uint8_t OUTSIDE = 10;
struct State {
    std::array<std::uint8_t, 81> value{};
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
        const auto& peers = geometry().peers[cell];
        return std::any_of(peers.begin(), peers.end(), [this](std::uint8_t peer) {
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
};

// Fills the open cells of band `band`, the one with the fewest candidates
// first, and calls `leaf` for each filling. No allocation, no call but the
// leaf's.
template <class Leaf>
void fill_band(State& s, std::size_t band, Leaf& leaf) {
    std::size_t best = 81;
    std::uint16_t best_mask = 0;
    int fewest = 10;
    for (std::size_t cell = band * 27; cell < band * 27 + 27; ++cell) {
        if (s.value[cell] != 0) {
            continue;
        }
        const std::uint16_t mask = s.candidates(cell);
        const int n = std::popcount(mask);
        if (n < fewest) {
            fewest = n;
            best = cell;
            best_mask = mask;
            if (n <= 1) {
                break;
            }
        }
    }
    if (best == 81) {
        leaf();
        return;
    }
    while (best_mask != 0) {
        const auto v = static_cast<std::uint8_t>(std::countr_zero(best_mask) + 1);
        best_mask &= static_cast<std::uint16_t>(best_mask - 1);
        s.place(best, v);
        if (!s.dead_around(best)) {
            fill_band(s, band, leaf);
        }
        s.unplace(best);
    }
}

// The column sets of band `band`'s values (its cells all filled).
std::array<std::uint16_t, 9> band_cols(const State& s, std::size_t band) {
    std::array<std::uint16_t, 9> cols{};
    for (std::size_t cell = band * 27; cell < band * 27 + 27; ++cell) {
        cols[cell % 9] |= static_cast<std::uint16_t>(1U << (s.value[cell] - 1));
    }
    return cols;
}

using Clues = std::array<std::uint8_t, 81>;

// Thrown from a band's search when a count passes its deadline, always
// between two fillings.
struct PastDeadline {};

// The count below the first boundary for the clues of the two lower
// bands, with the table of the second boundary (which belongs to the last
// band's clues). One a thread.
class Lower {
public:
    void allocate(std::size_t bytes) { second_.allocate(bytes); }

    // The lower bands' clues of `board` (in the engine's layout); the
    // second table is kept when the last band's clues are the same.
    void prepare(const Clues& board) {
        if (!std::equal(board.begin() + 54, board.end(), last_.begin() + 54) || !prepared_) {
            second_.clear();
        }
        last_ = board;
        prepared_ = true;
        base_ = State{};
        for (std::size_t cell = 0; cell < 27; ++cell) {
            base_.value[cell] = OUTSIDE;
        }
        for (std::size_t cell = 27; cell < 81; ++cell) {
            if (board[cell] != 0) {
                base_.place(cell, board[cell]);
            }
        }
    }

    // The ways to fill the two lower bands below a first band whose
    // columns hold `key`'s sets.
    std::uint64_t below(std::uint64_t key) {
        State s = base_;
        const std::array<std::uint16_t, 9> top = cols_of(key);
        for (std::size_t j = 0; j < 9; ++j) {
            if ((s.units.column(j) & top[j]) != 0) {
                return 0;
            }
            s.units.add_to_column(j, top[j]);
        }
        if (s.any_dead(27, 81)) {
            return 0;
        }
        std::uint64_t sum = 0;
        std::uint64_t fillings = 0;
        auto second_boundary = [&] {
            // (Between fillings: the table holds only whole counts.)
            if ((++fillings & 1023) == 0 && stop_ != nullptr && stop_(stop_context_)) {
                throw PastDeadline{};
            }
            std::array<std::uint16_t, 9> lacking = band_cols(s, 1);
            for (std::size_t j = 0; j < 9; ++j) {
                lacking[j] = static_cast<std::uint16_t>(ALL & ~(lacking[j] | top[j]));
            }
            const std::uint64_t key2 = key_of(lacking);
            if (const std::uint64_t* known = second_.find(key2)) {
                sum += *known;
                return;
            }
            std::uint64_t last = 0;
            auto completion = [&] { ++last; };
            fill_band(s, 2, completion);
            if (std::uint64_t* slot = second_.find_or_add(key2)) {
                *slot = last;
            }
            sum += last;
        };
        fill_band(s, 1, second_boundary);
        return sum;
    }

    // Asked now and then within a column state's count: true ends it.
    void stop_when(bool (*stop)(const void*), const void* context) {
        stop_ = stop;
        stop_context_ = context;
    }

    // With no clue in either lower band: the middle band takes, in each
    // column j, a set X_j of the six values the first band left, the last
    // band the other three, so the count below is the sum over X of the
    // ways to fill an empty band with column sets X times those with the
    // rest: 56 choices of X a stack (175616 in all), two lookups each,
    // instead of a search of the middle band.
    std::uint64_t below_empty(std::uint64_t key) {
        const std::array<std::uint16_t, 9> top = cols_of(key);
        // For each stack, its 56 pairs of column sets (middle, last).
        using Sets = std::array<std::uint16_t, 3>;
        std::array<std::array<std::pair<Sets, Sets>, 56>, 3> choices{};
        for (std::size_t st = 0; st < 3; ++st) {
            const std::uint16_t* t = &top[3 * st];
            std::size_t n = 0;
            for (std::uint16_t x0 = 0; x0 < 512; ++x0) {
                if (std::popcount(x0) != 3 || (x0 & t[0]) != 0) {
                    continue;
                }
                for (std::uint16_t x1 = 0; x1 < 512; ++x1) {
                    if (std::popcount(x1) != 3 || (x1 & (t[1] | x0)) != 0) {
                        continue;
                    }
                    const auto x2 = static_cast<std::uint16_t>(ALL & ~(x0 | x1));
                    if ((x2 & t[2]) != 0) {
                        continue;
                    }
                    const std::array<std::uint16_t, 3> x = {x0, x1, x2};
                    std::array<std::uint16_t, 3> y{};
                    for (std::size_t k = 0; k < 3; ++k) {
                        y[k] = static_cast<std::uint16_t>(ALL & ~(t[k] | x[k]));
                    }
                    choices[st][n++] = {x, y};
                }
            }
        }
        std::uint64_t sum = 0;
        std::array<std::uint16_t, 9> x{};
        std::array<std::uint16_t, 9> y{};
        for (const auto& [x0, y0] : choices[0]) {
            std::copy(x0.begin(), x0.end(), x.begin());
            std::copy(y0.begin(), y0.end(), y.begin());
            for (const auto& [x1, y1] : choices[1]) {
                std::copy(x1.begin(), x1.end(), x.begin() + 3);
                std::copy(y1.begin(), y1.end(), y.begin() + 3);
                for (const auto& [x2, y2] : choices[2]) {
                    std::copy(x2.begin(), x2.end(), x.begin() + 6);
                    std::copy(y2.begin(), y2.end(), y.begin() + 6);
                    // (An empty band's ways do not change when its columns
                    // or stacks are reordered.)
                    const std::uint64_t middle = band_ways(ordered_key(x));
                    if (middle != 0) {
                        sum += middle * band_ways(ordered_key(y));
                    }
                }
            }
        }
        return sum;
    }

    std::size_t entries() const { return second_.size(); }
    std::size_t bytes() const { return second_.bytes(); }

private:
    // The ways to fill an empty band whose columns take `key`'s sets, kept
    // in the second table.
    std::uint64_t band_ways(std::uint64_t key) {
        if (const std::uint64_t* known = second_.find(key)) {
            return *known;
        }
        const std::uint64_t ways = empty_band_ways(cols_of(key));
        if (std::uint64_t* slot = second_.find_or_add(key)) {
            *slot = ways;
        }
        return ways;
    }

    // The same, counted: in each stack, each column spreads its three
    // values over the three rows (6^3 ways: the values each row gets there);
    // a filling is a way for each stack whose rows are disjoint. The first
    // two stacks are chosen, the third's rows are then the rest, which must
    // be one of its ways: one value of each of its columns in each row.
    // Renaming the rows keeps a filling one, so the first column of the
    // first stack is kept in one order and the count taken six times.
    static std::uint64_t empty_band_ways(const std::array<std::uint16_t, 9>& sets) {
        struct Rows {
            std::uint16_t r0, r1, r2;
        };
        std::array<std::array<std::uint16_t, 3>, 9> bits{};
        for (std::size_t j = 0; j < 9; ++j) {
            std::uint16_t m = sets[j];
            for (std::size_t k = 0; k < 3; ++k) {
                bits[j][k] = static_cast<std::uint16_t>(m & -m);
                m = static_cast<std::uint16_t>(m & (m - 1));
            }
        }
        constexpr std::array<std::array<std::uint8_t, 3>, 6> perms = {
            {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
        auto ways_of = [&](std::size_t stack, std::size_t first_perms, Rows* out) {
            std::size_t n = 0;
            for (std::size_t a = 0; a < first_perms; ++a) {
                for (const auto& pb : perms) {
                    for (const auto& pc : perms) {
                        const auto& pa = perms[a];
                        const auto& b0 = bits[3 * stack];
                        const auto& b1 = bits[3 * stack + 1];
                        const auto& b2 = bits[3 * stack + 2];
                        out[n++] = {static_cast<std::uint16_t>(b0[pa[0]] | b1[pb[0]] | b2[pc[0]]),
                                    static_cast<std::uint16_t>(b0[pa[1]] | b1[pb[1]] | b2[pc[1]]),
                                    static_cast<std::uint16_t>(b0[pa[2]] | b1[pb[2]] | b2[pc[2]])};
                    }
                }
            }
            return n;
        };
        std::array<Rows, 216> first{};
        std::array<Rows, 216> second{};
        const std::size_t n0 = ways_of(0, 1, first.data());
        const std::size_t n1 = ways_of(1, 6, second.data());
        const std::uint16_t t0 = sets[6], t1 = sets[7];
        std::uint64_t ways = 0;
        for (std::size_t i = 0; i < n0; ++i) {
            const Rows a = first[i];
            for (std::size_t k = 0; k < n1; ++k) {
                const Rows b = second[k];
                if (((a.r0 & b.r0) | (a.r1 & b.r1) | (a.r2 & b.r2)) != 0) {
                    continue;
                }
                const auto c0 = static_cast<std::uint16_t>(ALL & ~(a.r0 | b.r0));
                const auto c1 = static_cast<std::uint16_t>(ALL & ~(a.r1 | b.r1));
                // One value of each column of the third stack in rows 0 and
                // 1 (row 2 then holds the third of each).
                ways += std::popcount(static_cast<unsigned>(c0 & t0)) == 1 &&
                                std::popcount(static_cast<unsigned>(c0 & t1)) == 1 &&
                                std::popcount(static_cast<unsigned>(c1 & t0)) == 1 &&
                                std::popcount(static_cast<unsigned>(c1 & t1)) == 1
                            ? 1
                            : 0;
            }
        }
        return ways * 6;
    }

    State base_;
    Clues last_{};
    bool prepared_ = false;
    CountTable second_;
    bool (*stop_)(const void*) = nullptr;
    const void* stop_context_ = nullptr;
};

}  // namespace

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

using Clock = std::chrono::steady_clock;

struct Engine::Impl {
    EngineOptions options;
    Clock::time_point deadline = Clock::time_point::max();
    std::atomic<bool> late{false};
    EngineStats stats;
    CountTable first;     // count below the first boundary, by (reduced) key
    CountTable gathered;  // the first band's fillings, by key: how many
    CountTable reduced;   // a key's reduced form (the same for every board)
    std::vector<std::unique_ptr<Lower>> lowers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pending;  // key, fillings
    std::vector<std::uint64_t> counted;
    Clues lower_clues{};
    bool have_lower = false;
    std::int32_t call_layout = -1;  // count's own layout, when given
    bool symmetric = false;
    UInt128 total;
    bool overflow = false;

    explicit Impl(EngineOptions o) : options(std::move(o)) {
        options.threads = std::max(1, options.threads);
        const std::size_t m = std::max<std::size_t>(options.memory_bytes, 16 << 10);
        first.allocate(m / 8);
        gathered.allocate(m / 4);
        reduced.allocate(m / 8);
        for (std::int32_t t = 0; t < options.threads; ++t) {
            lowers.push_back(std::make_unique<Lower>());
            lowers.back()->stop_when(
                [](const void* impl) { return static_cast<const Impl*>(impl)->past_deadline(); },
                this);
            lowers.back()->allocate(m / 2 / static_cast<std::size_t>(options.threads));
        }
    }

    // The gathered column states counted (those not in the first table, by
    // the threads) and added to the total; the gathering starts again.
    void flush() {
        pending.clear();
        gathered.for_each([&](std::uint64_t key, std::uint64_t fillings) {
            pending.emplace_back(key, fillings);
        });
        gathered.clear();
        counted.assign(pending.size(), 0);
        std::vector<std::size_t> todo;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (const std::uint64_t* known = first.find(pending[i].first)) {
                counted[i] = *known;
            } else {
                todo.push_back(i);
            }
        }
        std::atomic<std::size_t> next{0};
        auto work = [&](Lower& lower) {
            for (std::size_t k = next++; k < todo.size(); k = next++) {
                if (past_deadline()) {
                    late = true;
                    break;
                }
                const std::uint64_t key = pending[todo[k]].first;
                try {
                    counted[todo[k]] = symmetric ? lower.below_empty(key) : lower.below(key);
                } catch (const PastDeadline&) {
                    late = true;
                    break;
                }
                if (options.progress && &lower == lowers[0].get()) {
                    options.progress(static_cast<double>(k + 1) / static_cast<double>(todo.size()));
                }
            }
        };
        const std::size_t helpers =
            std::min(lowers.size(), std::max<std::size_t>(todo.size(), 1)) - 1;
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (std::size_t t = 1; t <= helpers; ++t) {
            threads.emplace_back(work, std::ref(*lowers[t]));
        }
        work(*lowers[0]);
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (late) {
            throw PastDeadline{};
        }
        for (const std::size_t i : todo) {
            if (std::uint64_t* slot = first.find_or_add(pending[i].first)) {
                *slot = counted[i];
            }
        }
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const std::optional<UInt128> sum =
                counting::add(total, counting::multiply(pending[i].second, counted[i]));
            overflow = overflow || !sum;
            total = sum.value_or(total);
        }
        stats.top_states += pending.size();
    }

    bool past_deadline() const {
        if (late.load(std::memory_order_relaxed)) {
            return true;
        }
        return deadline != Clock::time_point::max() && Clock::now() >= deadline;
    }

    std::optional<UInt128> count_until(const std::int32_t* cells, Clock::time_point until) {
        deadline = until;
        late = false;
        try {
            return count(cells);
        } catch (const PastDeadline&) {
            // The tables hold only whole counts (a column state's count is
            // kept once its flush has ended); the gathering starts afresh.
            gathered.clear();
            return std::nullopt;
        }
    }

    // The board turned into its layout, as clues. A board without a clue
    // gets its first row fixed: renaming the values acts freely on the
    // completions, so there are 9! (`factor`) times those of that board.
    Clues clues_of(const std::int32_t* cells, std::uint64_t& factor) {
        const std::int32_t layout = call_layout >= 0      ? call_layout
                                    : options.layout >= 0 ? options.layout
                                                          : choose_layout(cells);
        stats.layout = layout;
        std::array<std::int32_t, 81> turned{};
        counting::apply_layout(cells, layout, turned.data());
        Clues board{};
        bool any = false;
        for (std::size_t i = 0; i < 81; ++i) {
            board[i] = static_cast<std::uint8_t>(turned[i]);
            any = any || turned[i] != 0;
        }
        factor = 1;
        if (!any) {
            for (std::uint8_t c = 0; c < 9; ++c) {
                board[c] = static_cast<std::uint8_t>(c + 1);
            }
            factor = FACTORIAL_9;
        }
        return board;
    }

    // The tables below the first band, kept from the board before when its
    // lower bands' clues are the same.
    void prepare_lower(const Clues& board) {
        if (!have_lower || !std::equal(board.begin() + 27, board.end(), lower_clues.begin() + 27)) {
            first.clear();
        }
        lower_clues = board;
        have_lower = true;
        symmetric =
            std::all_of(board.begin() + 27, board.end(), [](std::uint8_t v) { return v == 0; });
        stats.symmetric = symmetric;
        for (const std::unique_ptr<Lower>& lower : lowers) {
            lower->prepare(board);
        }
    }

    // A filling of the first band: its columns' state gathered (in its
    // canonical form when the lower bands are empty), the gathered ones
    // counted when the table is full.
    void gather(const State& s) {
        stats.top_fillings += 1;
        if ((stats.top_fillings & 1023) == 0 && past_deadline()) {
            throw PastDeadline{};
        }
        std::uint64_t key = symmetric ? renamed_key(band_cols(s, 0)) : key_of(band_cols(s, 0));
        if (symmetric) {
            if (const std::uint64_t* form = reduced.find(key)) {
                key = *form;
            } else {
                const std::uint64_t form_key = canonical_key(key);
                if (std::uint64_t* slot = reduced.find_or_add(key)) {
                    *slot = form_key;
                }
                key = form_key;
            }
        }
        std::uint64_t* fillings = gathered.find_or_add(key);
        if (fillings == nullptr) {
            flush();
            fillings = gathered.find_or_add(key);
        }
        *fillings += 1;
    }

    void take_table_stats() {
        stats.first_entries = first.size();
        stats.second_entries = 0;
        stats.table_bytes = first.bytes() + gathered.bytes() + reduced.bytes();
        for (const std::unique_ptr<Lower>& lower : lowers) {
            stats.second_entries += lower->entries();
            stats.table_bytes += lower->bytes();
        }
    }

    UInt128 count(const std::int32_t* cells) {
        stats = EngineStats{};
        std::uint64_t factor = 1;
        const Clues board = clues_of(cells, factor);
        prepare_lower(board);
        State s;
        for (std::size_t cell = 0; cell < 81; ++cell) {
            if (board[cell] != 0 && !s.place(cell, board[cell])) {
                return UInt128();  // a clue repeated: no completion
            }
        }
        total = UInt128();
        overflow = false;
        if (!s.any_dead(0, 81)) {
            auto top_filled = [&] { gather(s); };
            fill_band(s, 0, top_filled);
            flush();
        }
        take_table_stats();
        const std::optional<UInt128> whole = counting::multiply(total, factor);
        // Past 2^128 - 1 cannot happen on a 9x9 board (none has 2^73
        // completions): an invariant broken, never a total given.
        if (overflow || !whole) {
            std::fputs("sudoku engine: a count passed 2^128 - 1\n", stderr);
            std::abort();
        }
        return *whole;
    }
};

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Engine::~Engine() = default;

UInt128 Engine::count(const std::int32_t* cells, std::int32_t layout) {
    impl_->call_layout = layout;
    const std::optional<UInt128> whole = impl_->count_until(cells, Clock::time_point::max());
    impl_->call_layout = -1;
    return *whole;
}

std::optional<UInt128> Engine::count_until(const std::int32_t* cells, Clock::time_point deadline) {
    return impl_->count_until(cells, deadline);
}

const EngineStats& Engine::stats() const {
    return impl_->stats;
}

}  // namespace sudoku::engine
