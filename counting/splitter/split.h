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

#include "sudoku.h"

namespace sudoku::split {

// The cells that a split at `depth` fixes: the first `depth` open cells of
// the board in row-major order (all of them when it has fewer).
std::vector<CellPosition> split_cells(const SudokuBoard& board, std::int32_t depth);

// Calls visit(board) once for every part of a split at `depth`, in the order
// the search meets them: the first open cells take their values in
// ascending order, each value passing check_placement as in the search, and
// a branch that completes the board before `depth` cells are fixed is a
// part of its own (a complete board). While visit runs, the board holds the
// part; afterwards it is as it was. Stops after `limit` parts and returns
// how many were visited.
template <class Visit>
std::int64_t for_each_part(SudokuBoard& board, std::int32_t depth, std::int64_t limit,
                           Visit&& visit);

// The number of parts of a split at `depth`, counting no further than
// `limit`.
std::int64_t count_parts(SudokuBoard& board, std::int32_t depth, std::int64_t limit);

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

// One part as a line of the parts stream: NAME and the board's 81 values,
// separated by blanks, and a line end. batch_solver reads it as it is.
void append_part_line(std::string& line, std::string_view name, const SudokuBoard& part);

// The record of a split, written last: what the split was made from and its
// id. A folder without one holds no complete split. Its text:
//
//   sudoku-split 2
//   board V1 ... V81
//   depth D
//   parts P
//   sha256 ID
//   end
//
// ID, the split's id, is the SHA-256 of the record's first four lines as
// written (line ends included) followed by the manifest parts.tsv: the
// format version, the board's values as loaded, the depth and the number
// of parts, which fix every part, and each part's name and values of the
// split cells. Two splits share an id only when they are the same split of
// the same board.
struct SplitRecord {
    std::array<std::int32_t, 81> board{};  // the values as the loader read them
    std::int32_t depth = 0;
    std::int64_t parts = 0;
    std::string digest;  // the id: 64 hexadecimal digits
};

inline constexpr const char* SPLIT_RECORD_NAME = "split.record";
inline constexpr const char* SPLIT_STREAM_NAME = "parts.lines";
inline constexpr int SPLIT_RECORD_VERSION = 2;

// The record's first four lines, which open the id's digest.
std::string record_head(const SplitRecord& record);
std::string record_text(const SplitRecord& record);
// The record of that text; nothing when it is not a whole, valid record of
// this version.
std::optional<SplitRecord> parse_record(std::string_view text);
// The version that a record's first line names ("sudoku-split N"); 0 when
// it names none.
int record_version(std::string_view text);

// The command-line program: returns its exit status.
int run_splitter(int argc, char** argv);

// Exit statuses of board_splitter besides 0, 1 (usage), the load statuses
// (2 to 5) and 6 (no memory), which it shares with the solvers.
inline constexpr int SPLIT_EXIT_BAD_NUMBER = 8;     // an option's value is no valid number
inline constexpr int SPLIT_EXIT_BAD_OUTDIR = 9;     // OUTDIR not a new or empty folder
inline constexpr int SPLIT_EXIT_TOO_MANY = 10;      // more parts than --max-parts
inline constexpr int SPLIT_EXIT_WRITE_FAILED = 11;  // a part or the manifest not written
inline constexpr int SPLIT_EXIT_NO_RECORD = 13;     // --check: no whole record in OUTDIR
inline constexpr int SPLIT_EXIT_MISMATCH = 14;      // --check: another board, or other parts

// ---------------------------------------------------------------------------

namespace detail {

template <class Visit>
struct PartWalker {
    SudokuBoard& board;
    std::int64_t limit;
    Visit& visit;
    std::int64_t visited = 0;
    // The values each row, column and box holds, as bits 1 to n: the same
    // test as check_placement's, without scanning the 3n cells a value.
    std::array<std::uint32_t, 16> rows{};
    std::array<std::uint32_t, 16> cols{};
    std::array<std::uint32_t, 16> boxes{};

    PartWalker(SudokuBoard& walked, std::int64_t most, Visit& visitor)
        : board(walked), limit(most), visit(visitor) {
        const std::int32_t n = board.size;
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t c = 0; c < n; ++c) {
                const std::int32_t v = board.cells[r * n + c];
                if (v != 0) {
                    const std::uint32_t bit = std::uint32_t{1} << v;
                    rows[r] |= bit;
                    cols[c] |= bit;
                    boxes[box_of(r, c)] |= bit;
                }
            }
        }
    }

    std::int32_t box_of(std::int32_t row, std::int32_t col) const {
        return row / board.box_size * board.box_size + col / board.box_size;
    }

    // Visits one part; false once the limit is reached.
    bool emit() {
        visit(static_cast<const SudokuBoard&>(board));
        visited += 1;
        return visited < limit;
    }

    // The step at the open cell (row, col) with `left` cells still to fix,
    // this one included. Returns false when the walk must stop.
    bool step(std::int32_t row, std::int32_t col, std::int32_t left) {
        const std::int32_t n = board.size;
        std::int32_t& cell = board.cells[row * n + col];
        const std::int32_t box = box_of(row, col);
        const std::uint32_t used = rows[row] | cols[col] | boxes[box];
        bool go_on = true;
        board.filled += 1;
        for (std::int32_t v = 1; v <= n && go_on; ++v) {
            const std::uint32_t bit = std::uint32_t{1} << v;
            if ((used & bit) != 0) {
                continue;
            }
            cell = v;
            if (left == 1 || board.filled == n * n) {
                go_on = emit();
                continue;
            }
            rows[row] |= bit;
            cols[col] |= bit;
            boxes[box] |= bit;
            const CellPosition next = find_next(board, row, col);
            go_on = step(next.row, next.col, left - 1);
            rows[row] &= ~bit;
            cols[col] &= ~bit;
            boxes[box] &= ~bit;
        }
        board.filled -= 1;
        cell = 0;
        return go_on;
    }
};

}  // namespace detail

template <class Visit>
std::int64_t for_each_part(SudokuBoard& board, std::int32_t depth, std::int64_t limit,
                           Visit&& visit) {
    detail::PartWalker<Visit> walker{board, limit, visit};
    if (limit <= 0) {
        return 0;
    }
    const std::int32_t n = board.size;
    const std::optional<CellPosition> first = first_open_cell(board);
    if (depth == 0 || board.filled == n * n || !first) {
        walker.emit();
    } else {
        walker.step(first->row, first->col, depth);
    }
    return walker.visited;
}

}  // namespace sudoku::split

#endif  // SUDOKU_SPLIT_H
