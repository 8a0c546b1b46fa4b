// Splitting a board into parts: the first D open cells of the board, in
// row-major order, fixed to every consistent choice of values. Each part is
// an ordinary board, and the completions of the board are the sum of the
// completions of its parts, so the parts can be counted anywhere, in any
// order, by serial_solver or batch_solver. A split ends with its record,
// which lets a count check that a folder holds the whole split of its board.
#ifndef SUDOKU_SPLIT_H
#define SUDOKU_SPLIT_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "sudoku.h"

namespace sudoku::split {

// The smallest depth that gives at least `wanted` parts, counting each depth
// no further than `limit`; the full depth (every open cell) when none does.
struct DepthChoice {
    std::int32_t depth;
    std::int64_t parts;  // capped at limit
    bool reached;        // false: even the full depth gives fewer than wanted
};
DepthChoice choose_depth(SudokuBoard& board, std::int64_t wanted, std::int64_t limit);

// Writes a board in the format the solvers read: n values a line, each line
// ended. False when the stream reports an error.
bool write_board(const SudokuBoard& board, std::FILE* out);

// The command-line program: returns its exit status.
int run_splitter(int argc, char** argv);

// The options of its table, as --help and the manual page name them.
std::vector<counting::OptionName> option_names();

// Exit statuses of board_splitter besides 0, 1 (usage), the load statuses
// (2 to 5) and 6 (no memory), which it shares with the solvers.
// (8, once a bad number, is no longer given: that is a usage error, 1.)
inline constexpr int SPLIT_EXIT_BAD_OUTDIR = 9;     // OUTDIR not a new or empty folder
inline constexpr int SPLIT_EXIT_TOO_MANY = 10;      // more parts than --max-parts
inline constexpr int SPLIT_EXIT_WRITE_FAILED = 11;  // a part or the manifest not written
inline constexpr int SPLIT_EXIT_NO_RECORD = 13;     // --check: no whole record in OUTDIR
inline constexpr int SPLIT_EXIT_MISMATCH = 14;      // --check: another board, or other parts

}  // namespace sudoku::split

#endif  // SUDOKU_SPLIT_H
