// The board, the solution manager and the two helpers that both searches use.
//
// This code is compiled twice from the same sources: once for serial_solver,
// once with SUDOKU_PARALLEL=1 for parallel_solver. Only the second gives the
// manager its lock, so the serial program carries no thread primitive at all.
#ifndef SUDOKU_SUDOKU_H
#define SUDOKU_SUDOKU_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "Timer.h"

#ifndef SUDOKU_PARALLEL
#define SUDOKU_PARALLEL 0
#endif

#if SUDOKU_PARALLEL
#include <mutex>
#endif

// Size of a cache line; shared records and per-thread arrays are aligned to
// it so that no two threads write into the same line.
inline constexpr std::size_t SUDOKU_CACHE_LINE = 64;

// The counter that every completed board is reported to. It is the one
// object that all search threads write, so it gets a cache line of its own.
struct alignas(SUDOKU_CACHE_LINE) SolutionManager {
    std::int64_t solution_count = 0;
    Timer timer{};
#if SUDOKU_PARALLEL
    std::mutex lock;  // held for the whole of SolutionManager_new_solution
#endif
};

void SolutionManager_construct(SolutionManager& manager);
// Counts one solution; every 100000th prints the progress line.
void SolutionManager_new_solution(SolutionManager& manager);

// Releases a cell array allocated by the board code.
struct CellArrayDeleter {
    void operator()(std::int32_t* cells) const noexcept;
};
using CellArray = std::unique_ptr<std::int32_t[], CellArrayDeleter>;

// A square board of side `size`: per-cell arrays in row-major order, the cell
// at row r, column c being element r * size + c.
struct SudokuBoard {
    std::int32_t size = 0;                  // side n, also the largest value
    std::int32_t box_size = 0;              // side of a box: 2, 3 or 4
    std::int32_t filled = 0;                // number of non-zero cells
    CellArray cells;                        // 0 for empty, else 1..n
    CellArray fixed;                        // 1 where the board file gave a clue
    SolutionManager* my_manager = nullptr;  // not owned
};

// Box side for the sides the board knows (4, 9, 16); 0 for any other side.
constexpr std::int32_t box_side_for(std::int32_t size) {
    switch (size) {
        case 4: return 2;
        case 9: return 3;
        case 16: return 4;
        default: return 0;
    }
}

// Largest side any board can have; scratch flags are sized for it.
inline constexpr std::int32_t SUDOKU_MAX_SIDE = 16;

// Allocates the board's arrays; throws std::bad_alloc when memory is short.
void SudokuBoard_construct(SudokuBoard& board, SolutionManager* my_manager, std::int32_t size);
void SudokuBoard_destroy(SudokuBoard& board);
void SudokuBoard_display(const SudokuBoard& board, std::FILE* out);
// Reads and checks a board file; on any failure it ends the process with
// the exit status of that failure (LoadStatus) and writes nothing.
void SudokuBoard_load(SudokuBoard& board, const char* path);
// The search: serial or parallel, depending on the program.
void SudokuBoard_solve(SudokuBoard& board);

// Outcome of reading a board file. The values are the exit statuses with
// which the programs end when they reject a file.
enum class LoadStatus : int {
    ok = 0,
    cannot_read = 2,     // the file cannot be opened or read
    too_few_values = 3,  // end of file reached by a read
    bad_value = 4,       // out of range, not a number, or no 32-bit numeral
    repeated_clue = 5,   // a clue twice in a row, a column or a box
};

// Exit statuses of the programs besides 0 (success), 1 (usage) and the
// LoadStatus values.
inline constexpr int SUDOKU_EXIT_NO_MEMORY = 6;     // board arrays unavailable
inline constexpr int SUDOKU_EXIT_OUTPUT_ERROR = 7;  // standard output failed

// The loader without ending the process: these return what went wrong and
// leave the board as a rejected load leaves it.
LoadStatus SudokuBoard_read_file(SudokuBoard& board, const char* path);
LoadStatus SudokuBoard_read_stream(SudokuBoard& board, std::FILE* in);
// The same loader over text in memory, read as a file that ends where the
// text ends; `used` receives how many characters were read.
LoadStatus SudokuBoard_read_text(SudokuBoard& board, std::string_view text, std::size_t& used);

struct CellPosition {
    std::int32_t row;
    std::int32_t col;
};

// The first open (non-clue) cell of the board in row-major order, if any.
std::optional<CellPosition> first_open_cell(const SudokuBoard& board);

// True when the row, the column and the box through (row, col) hold no
// repeated non-zero value.
bool check_placement(const SudokuBoard& board, std::int32_t row, std::int32_t col);
// The first open (non-clue) cell after (row, col) in row-major order; aborts
// when there is none.
CellPosition find_next(const SudokuBoard& board, std::int32_t row, std::int32_t col);

// Test seam for the allocation of board arrays: when a gate is set and
// answers false, the allocation fails as if memory were exhausted. Nothing
// on the search path allocates, so the search never consults it.
namespace sudoku::allocation_seam {

using Gate = bool (*)();

// nullptr (the default) grants everything. Set only while no search runs.
void set_gate(Gate gate);

}  // namespace sudoku::allocation_seam

#endif  // SUDOKU_SUDOKU_H
