// Boards for the band engine's tests, made in-process: random complete
// grids and the boards kept from them, the grid's symmetries that turn a
// board without changing its count, and the plain search's count to hold
// the engine's against.
//
// Everything random is drawn from the suite's own splitmix64 stream
// (counting/shared/random.h), never from a standard library's
// distributions, so that a seed printed by a failing test makes the same
// board with every compiler and library.
#ifndef SUDOKU_TEST_ENGINE_BOARDS_H
#define SUDOKU_TEST_ENGINE_BOARDS_H

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "engine.h"
#include "random.h"
#include "test_support.h"
#include "uint128.h"

// A count as GoogleTest prints it in a failure: in decimal, not as its
// sixteen bytes (found by argument-dependent lookup, hence its namespace).
namespace sudoku::counting {
inline void PrintTo(const UInt128& n, std::ostream* os) {
    *os << to_decimal(n);
}
}  // namespace sudoku::counting

namespace sudoku_test {

using Cells = std::vector<std::int32_t>;
using sudoku::counting::Random;
using sudoku::counting::UInt128;

inline constexpr std::int32_t SIDE = 9;
inline constexpr std::int32_t CELLS = 81;
inline constexpr std::int32_t BAND_CELLS = 27;

// Whether this build runs the engine many times slower than an optimised
// one (a sanitizer, or no optimisation): the property tests then count
// fewer boards. GCC says so by __SANITIZE_*__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
inline constexpr bool SLOW_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SLOW_BUILD = true;
#else
inline constexpr bool SLOW_BUILD = false;
#endif
#else
inline constexpr bool SLOW_BUILD = false;
#endif

// The number an environment variable gives, or `otherwise` when it is
// unset (a developer's knob: more boards, another seed).
inline std::uint64_t environment_number(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

// A board from rows of digits ('.' or '0' for an empty cell); the rows not
// given are empty.
inline Cells from_rows(const std::vector<std::string>& rows) {
    Cells cells;
    for (const std::string& row : rows) {
        for (const char c : row) {
            cells.push_back(c == '.' ? 0 : c - '0');
        }
    }
    cells.resize(CELLS, 0);
    return cells;
}

// The 81 values as digits, row by row (0 for an empty cell): the form a
// failure prints, and batch_solver reads.
inline std::string digits(const Cells& cells) {
    std::string line;
    for (const std::int32_t v : cells) {
        line += static_cast<char>('0' + v);
    }
    return line;
}

inline std::int32_t& at(Cells& cells, std::int32_t row, std::int32_t col) {
    return cells[static_cast<std::size_t>(row * SIDE + col)];
}
inline std::int32_t at(const Cells& cells, std::int32_t row, std::int32_t col) {
    return cells[static_cast<std::size_t>(row * SIDE + col)];
}

inline std::int32_t clue_count(const Cells& cells) {
    std::int32_t n = 0;
    for (const std::int32_t v : cells) {
        n += v != 0 ? 1 : 0;
    }
    return n;
}

// The plain search's count (serial_solver's, in-process).
inline std::int64_t plain_count(const Cells& cells) {
    LoadedBoard loaded;
    std::string text;
    for (const std::int32_t v : cells) {
        text += std::to_string(v) + ' ';
    }
    EXPECT_EQ(loaded.load_text(text), LoadStatus::ok) << digits(cells);
    return sudoku::batch::count_completions(loaded.board);
}

inline UInt128 plain_count_128(const Cells& cells) {
    return UInt128(static_cast<std::uint64_t>(plain_count(cells)));
}

// Engine options by their three numbers (the progress call left empty).
inline sudoku::engine::EngineOptions engine_options(std::int32_t threads, std::size_t memory_bytes,
                                                    std::int32_t layout = -1) {
    sudoku::engine::EngineOptions options;
    options.threads = threads;
    options.memory_bytes = memory_bytes;
    options.layout = layout;
    return options;
}

// A fresh engine's count.
inline UInt128 engine_count(const Cells& cells, sudoku::engine::EngineOptions options = {}) {
    sudoku::engine::Engine engine(std::move(options));
    return engine.count(cells.data());
}

inline std::string decimal(UInt128 n) {
    return sudoku::counting::to_decimal(n);
}

// 0 to n - 1 in an order drawn from `random` (Fisher-Yates).
template <std::size_t N>
std::array<std::int32_t, N> random_order(Random& random) {
    std::array<std::int32_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) {
        order[i] = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = N; i > 1; --i) {
        std::swap(order[i - 1],
                  order[static_cast<std::size_t>(random.below(static_cast<std::uint64_t>(i)))]);
    }
    return order;
}

// A complete grid drawn by `random`: the open cell with the fewest
// candidates filled first, its candidates tried in a random order, back
// on a dead end. (Not uniform over all grids, but of every shape: no two
// seeds need give grids that a symmetry maps onto one another.)
class GridDraw {
public:
    explicit GridDraw(Random& random) : random_(random) {}

    Cells draw() {
        cells_.assign(CELLS, 0);
        rows_.fill(0);
        cols_.fill(0);
        boxes_.fill(0);
        const bool filled = fill();
        EXPECT_TRUE(filled);  // the empty board has completions
        return cells_;
    }

private:
    static std::size_t box_of(std::int32_t cell) {
        return static_cast<std::size_t>(cell / BAND_CELLS * 3 + cell % SIDE / 3);
    }
    std::uint16_t candidates(std::int32_t cell) const {
        const auto r = static_cast<std::size_t>(cell / SIDE);
        const auto c = static_cast<std::size_t>(cell % SIDE);
        return static_cast<std::uint16_t>(0x1ff & ~(rows_[r] | cols_[c] | boxes_[box_of(cell)]));
    }
    void set(std::int32_t cell, std::int32_t v) {
        const auto bit = static_cast<std::uint16_t>(1U << (v - 1));
        rows_[static_cast<std::size_t>(cell / SIDE)] ^= bit;
        cols_[static_cast<std::size_t>(cell % SIDE)] ^= bit;
        boxes_[box_of(cell)] ^= bit;
    }
    bool fill() {
        std::int32_t best = -1;
        int fewest = 10;
        for (std::int32_t cell = 0; cell < CELLS; ++cell) {
            if (cells_[static_cast<std::size_t>(cell)] == 0) {
                const int n = std::popcount(candidates(cell));
                if (n < fewest) {
                    fewest = n;
                    best = cell;
                }
            }
        }
        if (best < 0) {
            return true;
        }
        const std::uint16_t mask = candidates(best);
        for (const std::int32_t k : random_order<SIDE>(random_)) {
            if ((mask >> k & 1U) == 0) {
                continue;
            }
            cells_[static_cast<std::size_t>(best)] = k + 1;
            set(best, k + 1);
            if (fill()) {
                return true;
            }
            set(best, k + 1);
            cells_[static_cast<std::size_t>(best)] = 0;
        }
        return false;
    }

    Random& random_;
    Cells cells_;
    std::array<std::uint16_t, SIDE> rows_{};
    std::array<std::uint16_t, SIDE> cols_{};
    std::array<std::uint16_t, SIDE> boxes_{};
};

inline Cells random_grid(Random& random) {
    return GridDraw(random).draw();
}

// A symmetry of the grid, which maps every board onto one of the same
// count: the rows reordered (the bands among themselves, the rows within
// each band), the columns likewise (stacks, the columns within a stack),
// the values renamed, and then, maybe, the transpose.
struct Symmetry {
    bool transpose = false;
    std::array<std::int32_t, SIDE> rows{0, 1, 2, 3, 4, 5, 6, 7, 8};    // row r comes from rows[r]
    std::array<std::int32_t, SIDE> cols{0, 1, 2, 3, 4, 5, 6, 7, 8};    // column c from cols[c]
    std::array<std::int32_t, SIDE> values{1, 2, 3, 4, 5, 6, 7, 8, 9};  // v becomes values[v - 1]

    Cells apply(const Cells& board) const {
        Cells out(CELLS, 0);
        for (std::int32_t r = 0; r < SIDE; ++r) {
            for (std::int32_t c = 0; c < SIDE; ++c) {
                const std::int32_t v =
                    at(board, rows[static_cast<std::size_t>(r)], cols[static_cast<std::size_t>(c)]);
                at(out, transpose ? c : r, transpose ? r : c) =
                    v == 0 ? 0 : values[static_cast<std::size_t>(v - 1)];
            }
        }
        return out;
    }

    // As a failure prints it: "transposed; rows 012345678; columns ...;
    // values 1>.. 2>..", each map as the source of each place.
    std::string describe() const {
        std::string text = transpose ? "transposed; rows " : "rows ";
        for (const std::int32_t r : rows) {
            text += static_cast<char>('0' + r);
        }
        text += "; columns ";
        for (const std::int32_t c : cols) {
            text += static_cast<char>('0' + c);
        }
        text += "; values 123456789 to ";
        for (const std::int32_t v : values) {
            text += static_cast<char>('0' + v);
        }
        return text;
    }

    // A line order of the grid's group: the three blocks (bands or
    // stacks) in `blocks`' order, the lines within block b in within[b].
    static std::array<std::int32_t, SIDE> lines(
        const std::array<std::int32_t, 3>& blocks,
        const std::array<std::array<std::int32_t, 3>, 3>& within) {
        std::array<std::int32_t, SIDE> order{};
        for (std::size_t i = 0; i < 9; ++i) {
            order[i] = blocks[i / 3] * 3 + within[i / 3][i % 3];
        }
        return order;
    }

    static std::array<std::int32_t, SIDE> random_lines(Random& random) {
        return lines(random_order<3>(random),
                     {random_order<3>(random), random_order<3>(random), random_order<3>(random)});
    }

    static Symmetry random(Random& random) {
        Symmetry s;
        s.transpose = random.below(2) == 1;
        s.rows = random_lines(random);
        s.cols = random_lines(random);
        const std::array<std::int32_t, SIDE> names = random_order<SIDE>(random);
        for (std::size_t v = 0; v < 9; ++v) {
            s.values[v] = names[v] + 1;
        }
        return s;
    }
};

}  // namespace sudoku_test

#endif  // SUDOKU_TEST_ENGINE_BOARDS_H
