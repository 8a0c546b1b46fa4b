// The top search step fans out over worker threads; every step below it is
// the plain depth-first step of the serial search, run on a board that only
// its own thread touches.
#include "parallel_search.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "backtrack.h"
#include "sudoku.h"
#include "sudoku_assert.h"

namespace {

// The single argument of a search step.
struct SolverTask {
    SudokuBoard* board;  // the board the step fills; not owned
    std::int32_t row;    // the open cell the step fills
    std::int32_t col;
    std::int32_t threads;  // budget: 8 for the top step, 1 below it
};

using sudoku::parallel_seam::Gate;
using sudoku::parallel_seam::Resource;

Gate resource_gate = nullptr;

bool granted(Resource resource, std::int32_t value) {
    return resource_gate == nullptr || resource_gate(resource, value);
}

void* SudokuBoard_solver(void* task);

// A worker's board copy on cache lines of its own: every search step writes
// the record's `filled`, and the copies sit side by side in one array.
struct alignas(SUDOKU_CACHE_LINE) BoardCopy {
    SudokuBoard board;
};

void SudokuBoard_copy(SudokuBoard& copy, const SudokuBoard& source) {
    SudokuBoard_construct(copy, source.my_manager, source.size);
    copy.filled = source.filled;
    const std::int32_t count = source.size * source.size;
    std::copy_n(source.cells.get(), count, copy.cells.get());
    std::copy_n(source.fixed.get(), count, copy.fixed.get());
}

// The worker threads of one fanning-out step, with their copies and tasks.
// Whatever happens, every started worker is joined before the step
// returns, and each copy is released once, after its worker's join.
class Workers {
public:
    explicit Workers(std::int32_t capacity) {
        const auto size = static_cast<std::size_t>(capacity);
        // The gate is asked for each array apart (1 the thread handles, 2 the
        // copies, 3 the tasks): any one of them may be missing.
        if (granted(Resource::worker_arrays, 1)) {
            threads_.reset(new (std::nothrow) std::thread[size]);
        }
        if (granted(Resource::worker_arrays, 2)) {
            copies_.reset(new (std::nothrow) BoardCopy[size]);
        }
        if (granted(Resource::worker_arrays, 3)) {
            tasks_.reset(new (std::nothrow) SolverTask[size]);
        }
        if (!threads_ || !copies_ || !tasks_) {
            threads_.reset();
            copies_.reset();
            tasks_.reset();
        }
    }

    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { join_all(); }

    // False when the arrays could not be had: then no worker can start.
    bool ready() const { return threads_ != nullptr; }

    // Starts a worker on a copy of `board` (which holds `value` in the
    // step's cell) searching from `next`. False when it could not start;
    // then nothing is left behind and the caller searches the value itself.
    bool start(const SudokuBoard& board, std::int32_t value, CellPosition next) {
        const auto k = static_cast<std::size_t>(started_);
        SudokuBoard& copy = copies_[k].board;
        try {
            SudokuBoard_copy(copy, board);
            tasks_[k] = SolverTask{&copy, next.row, next.col, 1};
            if (granted(Resource::worker_thread, value)) {
                threads_[k] = std::thread(SudokuBoard_solver, &tasks_[k]);
                ++started_;
                return true;
            }
        } catch (const std::exception&) {
            // No memory for the copy, or no thread: fall through.
        }
        SudokuBoard_destroy(copy);
        return false;
    }

    // Waits for the workers in start order, releasing each copy after its join.
    void join_all() {
        for (std::int32_t k = joined_; k < started_; ++k) {
            const auto index = static_cast<std::size_t>(k);
            threads_[index].join();
            SudokuBoard_destroy(copies_[index].board);
        }
        joined_ = started_;
    }

private:
    std::int32_t started_ = 0;
    std::int32_t joined_ = 0;
    std::unique_ptr<std::thread[]> threads_;
    std::unique_ptr<BoardCopy[]> copies_;
    std::unique_ptr<SolverTask[]> tasks_;
};

// The step below the top one, in the calling thread.
void search_here(SudokuBoard& board, CellPosition next) {
    SolverTask task{&board, next.row, next.col, 1};
    SudokuBoard_solver(&task);
}

// The top step: tries every value at its cell, hands the first passing ones
// to workers while the budget lasts and searches the rest itself.
void fan_out(const SolverTask& task) {
    SudokuBoard& board = *task.board;
    const std::int32_t n = board.size;
    std::int32_t& cell = board.cells[task.row * n + task.col];
    std::int32_t budget = task.threads;
    Workers workers(task.threads - 1);

    board.filled += 1;
    for (std::int32_t v = 1; v <= n; ++v) {
        cell = v;
        if (!check_placement(board, task.row, task.col)) {
            continue;
        }
        if (board.filled == n * n) {
            SolutionManager_new_solution(*board.my_manager);
            continue;
        }
        const CellPosition next = find_next(board, task.row, task.col);
        if (budget > 1 && workers.ready() && workers.start(board, v, next)) {
            budget -= 1;
            continue;
        }
        search_here(board, next);
    }
    workers.join_all();
    board.filled -= 1;
    cell = 0;
}

// parallel_solver's search step; also the start routine of every worker
// thread, hence the untyped argument (a SolverTask). With a budget above 1
// (the top step only) it fans out; with budget 1 it is serial_solver's step
// (serial/serial_search.cpp): the same depth_first of common/backtrack.h.
void* SudokuBoard_solver(void* argument) {
    const SolverTask task = *static_cast<const SolverTask*>(argument);
    if (task.threads > 1) {
        fan_out(task);
    } else {
        sudoku::with_side(task.board->size, [&](auto side) {
            sudoku::depth_first<side()>(*task.board, task.row, task.col);
        });
    }
    return nullptr;
}

}  // namespace

void sudoku::parallel_seam::set_gate(Gate gate) {
    resource_gate = gate;
}

void SudokuBoard_solve(SudokuBoard& board) {
    SolutionManager& manager = *board.my_manager;
    manager.solution_count = 0;
    Timer_start(manager.timer);

    const std::int32_t n = board.size;
    if (board.filled == n * n) {
        // A complete board is its own single solution.
        SolutionManager_new_solution(manager);
    } else {
        const std::optional<CellPosition> first = first_open_cell(board);
        if (!first) {
            // filled below n * n, yet every cell is a clue.
            SUDOKU_ASSERT(0 == 1);
        }
        SolverTask top{&board, first->row, first->col, 8};
        SudokuBoard_solver(&top);
    }

    Timer_stop(manager.timer);
}
