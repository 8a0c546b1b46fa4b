// The depth-first search step and its two helpers, compiled for a fixed side.
//
// The side is a template parameter so that every loop below has a constant
// trip count: the compiler unrolls the unit scans and keeps the indices in
// registers. The algorithm is exactly the plain one: open cells in
// row-major order, values ascending, each unit scanned as a whole for any
// repeated value. Callers pick the instantiation once, before the search
// (with_side), never inside it.
#ifndef SUDOKU_BACKTRACK_H
#define SUDOKU_BACKTRACK_H

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "sudoku.h"
#include "sudoku_assert.h"

namespace sudoku {

// Marks one cell of a unit in `seen`, whose flag v - 1 stands for value v.
// False when the cell repeats a value seen before in the unit.
[[gnu::always_inline]] inline bool mark_seen(std::int32_t x, std::int32_t* seen) {
    if (x != 0) {
        if (seen[x - 1] != 0) {
            return false;
        }
        seen[x - 1] = 1;
    }
    return true;
}

template <std::int32_t N>
[[gnu::always_inline]] inline void clear_seen(std::int32_t* seen) {
    for (std::int32_t k = 0; k < N; ++k) {
        seen[k] = 0;
    }
}

// Scans one unit, its values gathered in order, for a repeated value.
template <std::int32_t N>
[[gnu::always_inline]] inline bool unit_is_free(const std::int32_t (&unit)[N]) {
    std::int32_t seen[N];
    clear_seen<N>(seen);
    for (std::int32_t k = 0; k < N; ++k) {
        if (!mark_seen(unit[k], seen)) {
            return false;
        }
    }
    return true;
}

template <std::int32_t N>
[[gnu::always_inline]] inline bool check_placement(const std::int32_t* cells, std::int32_t row,
                                                   std::int32_t col) {
    constexpr std::int32_t B = box_side_for(N);
    static_assert(B * B == N && N <= SUDOKU_MAX_SIDE);
    std::int32_t unit[N];

    for (std::int32_t j = 0; j < N; ++j) {
        unit[j] = cells[row * N + j];
    }
    if (!unit_is_free<N>(unit)) {
        return false;
    }
    for (std::int32_t i = 0; i < N; ++i) {
        unit[i] = cells[i * N + col];
    }
    if (!unit_is_free<N>(unit)) {
        return false;
    }
    const std::int32_t r0 = (row / B) * B;
    const std::int32_t c0 = (col / B) * B;
    for (std::int32_t i = 0; i < B; ++i) {
        for (std::int32_t j = 0; j < B; ++j) {
            unit[i * B + j] = cells[(r0 + i) * N + c0 + j];
        }
    }
    return unit_is_free<N>(unit);
}

template <std::int32_t N>
[[gnu::always_inline]] inline CellPosition find_next(const std::int32_t* fixed, std::int32_t row,
                                                     std::int32_t col) {
    for (std::int32_t j = col + 1; j < N; ++j) {
        if (fixed[row * N + j] == 0) {
            return CellPosition{row, j};
        }
    }
    for (std::int32_t i = row + 1; i < N; ++i) {
        for (std::int32_t j = 0; j < N; ++j) {
            if (fixed[i * N + j] == 0) {
                return CellPosition{i, j};
            }
        }
    }
    SUDOKU_ASSERT(0 == 1);
}

// Observes a search and receives its completed boards. The solvers use
// NoProbe: its step hook compiles to nothing and every completed board goes
// to the board's manager. The benchmarks count steps with another probe;
// batch_solver counts completions in a probe of its own, with no manager
// and so no progress lines.
struct NoProbe {
    [[gnu::always_inline]] void on_step() {}
    [[gnu::always_inline]] void on_solution(SudokuBoard& board) {
        SolutionManager_new_solution(*board.my_manager);
    }
};

// One search step at the open cell (row, col), and everything below it.
// On return the cell is 0 again and `filled` is as it was.
template <std::int32_t N, class Probe = NoProbe>
void depth_first(SudokuBoard& board, std::int32_t row, std::int32_t col, Probe& probe) {
    std::int32_t* const cells = board.cells.get();
    const std::int32_t* const fixed = board.fixed.get();
    std::int32_t& cell = cells[row * N + col];

    probe.on_step();
    board.filled += 1;
    for (std::int32_t v = 1; v <= N; ++v) {
        cell = v;
        if (!check_placement<N>(cells, row, col)) {
            continue;
        }
        if (board.filled == N * N) {
            probe.on_solution(board);
            continue;
        }
        const CellPosition next = find_next<N>(fixed, row, col);
        depth_first<N>(board, next.row, next.col, probe);
    }
    board.filled -= 1;
    cell = 0;
}

template <std::int32_t N>
void depth_first(SudokuBoard& board, std::int32_t row, std::int32_t col) {
    NoProbe probe;
    depth_first<N>(board, row, col, probe);
}

// Calls f with the board's side as a compile-time constant.
template <class F>
decltype(auto) with_side(std::int32_t size, F&& f) {
    switch (size) {
        case 4: return std::forward<F>(f)(std::integral_constant<std::int32_t, 4>{});
        case 9: return std::forward<F>(f)(std::integral_constant<std::int32_t, 9>{});
        case 16: return std::forward<F>(f)(std::integral_constant<std::int32_t, 16>{});
        default: break;
    }
    // No other side has boxes; nothing in the programs constructs one.
    SUDOKU_ASSERT(box_side_for(size) != 0);
    std::abort();
}

}  // namespace sudoku

#endif  // SUDOKU_BACKTRACK_H
