// The symmetry of a band boundary: see symmetry.h.
#include "symmetry.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "column_state.h"

namespace sudoku::engine {

namespace {

// Finds the column orders that, with some order of the rows and some renaming of values, carry the
// clues of the lower bands onto themselves, and uses them to bring equivalent column states to one
// key. A Symmetry is built once from a board by one of the factory functions, as a list of
// elements and a mask of free values. A state is then turned into signatures, moved by an element
// through a table of maps, renamed, packed into an integer and compared. The winner is unpacked
// into column sets again, so the result is a key of the same kind as that of the state itself.
constexpr std::uint8_t NO_VALUE = 0xff;

// Where each value lies in a full band: its signature (its column within
// stack 0, 1 and 2 as base-3 digits).
using Signatures = std::array<std::uint8_t, SIDE>;

// Needs a full band, where a value lies once in each stack: the digits are added up, so a second
// occurrence would spoil them. A value in column 2 of stack 0, column 0 of stack 1 and column 1 of
// stack 2 gets 2 * 9 + 0 * 3 + 1 = 19.
Signatures signatures_of(const ColumnSets& sets) {
    Signatures sig{};
    for (std::size_t s = 0; s < BANDS; ++s) {
        const std::uint8_t weight = s == 0 ? 9 : s == 1 ? 3 : 1;
        for (std::uint8_t j = 0; j < BAND_ROWS; ++j) {
            for (std::uint16_t m = sets[BAND_ROWS * s + j]; m != 0;
                 m = static_cast<std::uint16_t>(m & (m - 1))) {
                sig[static_cast<std::size_t>(std::countr_zero(m))] +=
                    static_cast<std::uint8_t>(j * weight);
            }
        }
    }
    return sig;
}

// The inverse of signatures_of: 19 splits into the digits 2, 0 and 1, which puts the value in
// columns 2, 3 and 7.
ColumnSets sets_of_signatures(const Signatures& sig) {
    ColumnSets sets{};
    for (std::size_t v = 0; v < SIDE; ++v) {
        const std::array<std::uint8_t, BANDS> digit = {static_cast<std::uint8_t>(sig[v] / 9),
                                                       static_cast<std::uint8_t>(sig[v] / 3 % 3),
                                                       static_cast<std::uint8_t>(sig[v] % 3)};
        for (std::size_t s = 0; s < BANDS; ++s) {
            sets[BAND_ROWS * s + digit[s]] |= static_cast<std::uint16_t>(1U << v);
        }
    }
    return sets;
}

// The signatures packed in value order, value 0's the most significant:
// the order in which canonical forms are compared.
std::uint64_t packed(const Signatures& sig) {
    // Five bits hold a signature (26 at most), so the nine take 45 bits, and comparing two packed
    // numbers compares the signatures value by value from value 0.
    std::uint64_t p = 0;
    for (const std::uint8_t s : sig) {
        // cppcheck-suppress useStlAlgorithm
        p = p << 5 | s;
    }
    return p;
}

Signatures unpacked(std::uint64_t p) {
    Signatures sig{};
    // Value 8 was packed last and lies in the low bits, so the values are read back from the last
    // to the first.
    for (std::size_t v = SIDE; v-- > 0;) {
        sig[v] = static_cast<std::uint8_t>(p & 31U);
        p >>= 5;
    }
    return sig;
}

// A signature under each column order: the digit of stack s goes to stack
// ORDERS_3[o / 216][s], changed by that stack's column order.
struct SignatureMaps {
    // Tabled for every order, so that moving a state in least_image costs one lookup a value
    // instead of three digits worked out anew.
    std::array<std::array<std::uint8_t, SIGNATURES>, COLUMN_ORDERS> map{};
    SignatureMaps() {
        for (std::size_t o = 0; o < COLUMN_ORDERS; ++o) {
            for (std::uint8_t sig = 0; sig < SIGNATURES; ++sig) {
                const std::array<std::uint8_t, BANDS> digit = {
                    static_cast<std::uint8_t>(sig / 9), static_cast<std::uint8_t>(sig / 3 % 3),
                    static_cast<std::uint8_t>(sig % 3)};
                std::array<std::uint8_t, BANDS> to{};
                for (std::size_t s = 0; s < BANDS; ++s) {
                    const std::size_t column = ordered_column(o, BAND_ROWS * s + digit[s]);
                    to[column / BAND_ROWS] = static_cast<std::uint8_t>(column % BAND_ROWS);
                }
                map[o][sig] = static_cast<std::uint8_t>(to[0] * 9 + to[1] * 3 + to[2]);
            }
        }
    }
};

// Built at the first call; the language makes that initialization happen once even when several
// threads arrive together, and the maps are only read afterwards.
const SignatureMaps& signature_maps() {
    static const SignatureMaps maps;
    return maps;
}

// The orders of the rows of the bands from `from_band` on that keep them
// bands: each row's new row, for rows from 3 * from_band to 8.
std::vector<std::array<std::uint8_t, CELLS / SIDE>> row_orders(std::size_t from_band) {
    std::vector<std::array<std::uint8_t, CELLS / SIDE>> orders;
    // Two bands give 2 * 6 * 6 = 72 orders (the bands swapped or not, the rows of each), the last
    // band alone gives 6.
    const std::size_t bands = BANDS - from_band;
    const std::size_t band_orders = bands == 2 ? 2 : 1;
    for (std::size_t b = 0; b < band_orders; ++b) {
        for (const auto& first : ORDERS_3) {
            for (std::size_t w = 0; w < (bands == 2 ? ORDERS_OF_THREE : 1); ++w) {
                const auto& second = ORDERS_3[w];
                std::array<std::uint8_t, CELLS / SIDE> to{};
                // Rows above from_band keep their place; the loop below overwrites the others.
                for (std::size_t r = 0; r < SIDE; ++r) {
                    to[r] = static_cast<std::uint8_t>(r);
                }
                for (std::size_t i = 0; i < BAND_ROWS; ++i) {
                    const std::size_t a = BAND_ROWS * from_band + i;
                    if (bands == 1) {
                        to[a] = static_cast<std::uint8_t>(BAND_ROWS * from_band + first[i]);
                        continue;
                    }
                    // The bands that the middle and the last band move to: themselves when b is 0,
                    // each other when b is 1.
                    const std::size_t band_a = b == 0 ? 1 : 2;
                    const std::size_t band_b = b == 0 ? 2 : 1;
                    to[BAND_ROWS + i] = static_cast<std::uint8_t>(BAND_ROWS * band_a + first[i]);
                    to[2 * BAND_ROWS + i] =
                        static_cast<std::uint8_t>(BAND_ROWS * band_b + second[i]);
                }
                orders.push_back(to);
            }
        }
    }
    return orders;
}

}  // namespace

// An order is read as four base-6 digits: the order of the stacks, then the column order inside
// stacks 0, 1 and 2, by the stack a column comes from. Order 231 = 1 * 216 + 0 * 36 + 2 * 6 + 3
// takes stack order 1 and column orders 0, 2 and 3.
std::size_t ordered_column(std::size_t order, std::size_t column) {
    assert(order < COLUMN_ORDERS && column < SIDE);
    const std::size_t s = column / BAND_ROWS;
    const std::size_t within = s == 0 ? order / 36 % 6 : s == 1 ? order / 6 % 6 : order % 6;
    return BAND_ROWS * ORDERS_3[order / 216][s] + ORDERS_3[within][column % BAND_ROWS];
}

Symmetry Symmetry::first_boundary(const Clues& board) {
    return lower_bands_empty(board) ? everything() : below(board, 1, FIRST_ORDERS_AT_MOST);
}

// Tries each column order with each row order and lets the clues dictate the renaming: an element
// is kept when every clue lands on a clue and the values map one to one. Values without a clue in
// these bands stay NONE in each element and are free to be renamed among themselves. An at_most of
// 0 means no cut.
Symmetry Symmetry::below(const Clues& board, std::size_t from_band, std::size_t at_most) {
    assert(from_band == 1 || from_band == 2);
    Symmetry symmetry;
    std::uint16_t used = 0;
    for (std::size_t i = BAND_CELLS * from_band; i < CELLS; ++i) {
        if (board[i] != 0) {
            used |= value_bit(board[i]);
        }
    }
    symmetry.free_ = static_cast<std::uint16_t>(ALL_VALUES & ~used);
    const auto rows = row_orders(from_band);
    for (std::uint16_t o = 0; o < COLUMN_ORDERS; ++o) {
        for (const auto& to : rows) {
            Element element{o, {}};
            element.renaming.fill(NONE);
            // The renaming read backwards, to refuse two values that would take the same name:
            // with 3 already renamed to 5, a clue 4 landing on a 5 ends the attempt.
            std::array<std::uint8_t, SIDE> from{};
            from.fill(NO_VALUE);
            bool keeps = true;
            for (std::size_t i = BAND_CELLS * from_band; i < CELLS && keeps; ++i) {
                if (board[i] == 0) {
                    continue;
                }
                const std::size_t target = to[i / SIDE] * SIDE + ordered_column(o, i % SIDE);
                const std::uint8_t v = static_cast<std::uint8_t>(board[i] - 1);
                // On an empty target this wraps to 0xff, no index of `from`; the test for a clue
                // must therefore stay first in the condition below.
                const std::uint8_t w = static_cast<std::uint8_t>(board[target] - 1);
                keeps = board[target] != 0 &&
                        (element.renaming[v] == NONE || element.renaming[v] == w) &&
                        (from[w] == NO_VALUE || from[w] == v);
                if (keeps) {
                    element.renaming[v] = w;
                    from[w] = v;
                }
            }
            // Row orders leave column sets as they are, so two elements with the same column order
            // and renaming act alike on a state; one is kept, to spare least_image the repeated
            // work.
            if (keeps && std::none_of(symmetry.elements_.begin(), symmetry.elements_.end(),
                                      [&](const Element& e) {
                                          return e.order == o && e.renaming == element.renaming;
                                      })) {
                symmetry.elements_.push_back(element);
            }
        }
    }
    assert(!symmetry.elements_.empty() && symmetry.elements_.front().order == 0);
    if (at_most > 0 && symmetry.elements_.size() > at_most) {
        // Cut to the first element alone, not to the first at_most: an arbitrary part of the
        // symmetries need not give equivalent states the same least image, while the unmoved
        // columns with the free renaming do. Fewer states are then merged, but none wrongly.
        symmetry.elements_.resize(1);
    }
    return symmetry;
}

// With no clue to keep, each column order is an element and all nine values are free.
Symmetry Symmetry::everything() {
    Symmetry symmetry;
    symmetry.free_ = ALL_VALUES;
    symmetry.everything_ = true;
    for (std::uint16_t o = 0; o < COLUMN_ORDERS; ++o) {
        Element element{o, {}};
        element.renaming.fill(NONE);
        symmetry.elements_.push_back(element);
    }
    return symmetry;
}

// With a limit of 1, any further column symmetry is dropped and the free renaming remains.
Symmetry Symmetry::renaming(const Clues& board, std::size_t from_band) {
    Symmetry symmetry = below(board, from_band, 1);
    return symmetry;
}

// Each value is renamed to itself, so least_image finds no free value to sort, and its check needs
// free_ to be empty here.
Symmetry Symmetry::none() {
    Symmetry symmetry;
    Element identity{0, {}};
    for (std::uint8_t v = 0; v < SIDE; ++v) {
        identity.renaming[v] = v;
    }
    symmetry.elements_.push_back(identity);
    return symmetry;
}

// A single free value can only keep its own name, so the canonical form is then the state's own
// key, and callers may skip canonical().
bool Symmetry::is_trivial() const {
    return elements_.size() == 1 && count_values(free_) <= 1;
}

// A cheaper key of an equivalent state, not always the canonical one: two equivalent states may
// get different keys here, so equal keys show equivalence but different keys do not rule it out.
std::uint64_t Symmetry::quick(const ColumnSets& sets) const {
    if (everything_) {
        std::array<std::uint16_t, SIDE> name{};
        std::uint16_t next = 0;
        // Values are named in the order they appear in the first stack, whose columns become
        // {0,1,2}, {3,4,5} and {6,7,8}. Within a column the old value order decides, which is why
        // the result can depend on the names the state came with.
        for (std::size_t k = 0; k < BAND_ROWS; ++k) {
            for (std::uint16_t m = sets[k]; m != 0; m = static_cast<std::uint16_t>(m & (m - 1))) {
                name[static_cast<std::size_t>(std::countr_zero(m))] =
                    static_cast<std::uint16_t>(1U << next++);
            }
        }
        ColumnSets renamed{};
        for (std::size_t j = 0; j < SIDE; ++j) {
            for (std::uint16_t m = sets[j]; m != 0; m = static_cast<std::uint16_t>(m & (m - 1))) {
                renamed[j] |= name[static_cast<std::size_t>(std::countr_zero(m))];
            }
        }
        return ordered_key(renamed);
    }
    if (count_values(free_) <= 1) {
        return key_of(sets);
    }
    return least_image(sets, 1);
}

std::uint64_t Symmetry::canonical(const ColumnSets& sets) const {
    return least_image(sets, elements_.size());
}

// The least packed image of the state under the first `elements` elements, each with the best
// renaming of the free values.
std::uint64_t Symmetry::least_image(const ColumnSets& sets, std::size_t elements) const {
    const Signatures sig = signatures_of(sets);
    const SignatureMaps& maps = signature_maps();
    std::array<std::uint8_t, SIDE> free_names{};
    std::size_t frees = 0;
    for (std::uint8_t v = 0; v < SIDE; ++v) {
        if ((free_ >> v & 1) != 0) {
            free_names[frees++] = v;
        }
    }
    std::uint64_t best = ~std::uint64_t{0};
    for (std::size_t i = 0; i < elements; ++i) {
        const Element& e = elements_[i];
        const auto& map = maps.map[e.order];
        Signatures image{};
        std::array<std::uint8_t, SIDE> free_sigs{};
        std::size_t n = 0;
        for (std::size_t v = 0; v < SIDE; ++v) {
            const std::uint8_t s = map[sig[v]];
            if (e.renaming[v] != NONE) {
                // A value with a clue has its new name fixed by the element, so its moved
                // signature goes straight there.
                image[e.renaming[v]] = s;
            } else {
                // Insertion in order: the free values renamed as they lie.
                std::size_t at = n++;
                for (; at > 0 && free_sigs[at - 1] > s; --at) {
                    free_sigs[at] = free_sigs[at - 1];
                }
                free_sigs[at] = s;
            }
        }
        assert(n == frees);
        // The smallest signature goes to the smallest free name, which gives the least packed
        // number without trying the permutations: signatures 19, 4 and 11 on free values 2, 5 and
        // 8 become 4, 11 and 19.
        for (std::size_t k = 0; k < n; ++k) {
            image[free_names[k]] = free_sigs[k];
        }
        best = std::min(best, packed(image));
    }
    // Least is meant in the packed order, so the key returned need not be the smallest key_of
    // among the images; it is only the same for all of them.
    return key_of(sets_of_signatures(unpacked(best)));
}

}  // namespace sudoku::engine
