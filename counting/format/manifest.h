// The manifest of a split, parts.tsv: its one writer and its one reader.
//
//   part  rRcC  rRcC ...        the cells the split fixes, in order
//   NAME  V     V    ...        a row a part: its name, those cells' values
//
// Fields are separated by tabs, each line ended. The cells are those of
// the board turned into the record's layout. With the record's board, the
// manifest gives every part whole, so that a reader that knows the split's
// id (the SHA-256 of the record's head and the manifest, see
// split_record.h) has the parts without walking the split again.
#ifndef SUDOKU_FORMAT_MANIFEST_H
#define SUDOKU_FORMAT_MANIFEST_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "part_line.h"
#include "part_name.h"
#include "part_walk.h"
#include "split_record.h"
#include "sudoku.h"

namespace sudoku::format {

// The manifest of a split of `board` at `depth` into `parts` parts: its
// header, then a row per part (its name and the values of the fixed
// cells), each handed to `emit_text`; each part is also handed to
// `emit_part` with its name. Returns how many parts there were, up to
// `limit`.
template <class EmitText, class EmitPart>
std::int64_t manifest_rows(SudokuBoard& board, std::int32_t depth, std::int64_t parts,
                           std::int64_t limit, EmitText&& emit_text, EmitPart&& emit_part) {
    const std::vector<CellPosition> cells = counting::split_cells(board, depth);
    std::string row = "part";
    for (const CellPosition& cell : cells) {
        row += "\tr" + std::to_string(cell.row + 1) + "c" + std::to_string(cell.col + 1);
    }
    row += '\n';
    emit_text(row);
    const std::int32_t n = board.size;
    std::int64_t index = 0;
    std::string name;
    return counting::for_each_part(board, depth, limit, [&](const SudokuBoard& part) {
        name = part_name(++index, parts);
        row.assign(name);
        for (const CellPosition& cell : cells) {
            const std::int32_t value = part.cells[cell.row * n + cell.col];
            row += '\t';
            if (value >= 10) {
                row += static_cast<char>('0' + value / 10);
            }
            row += static_cast<char>('0' + value % 10);
        }
        row += '\n';
        emit_text(row);
        emit_part(name, part);
    });
}

// The manifest of a split into shards (split_record.h): the header
// "part" (no cell is fixed), then a row a shard, its name; each handed to
// `emit_text`, and each shard's name and "@" word ("band:V:L:s/S") to
// `emit_shard`, in order.
template <class EmitText, class EmitShard>
void shard_rows(const SplitRecord& record, EmitText&& emit_text, EmitShard&& emit_shard) {
    emit_text(std::string("part\n"));
    for (std::int32_t shard = 0; shard < record.shards; ++shard) {
        std::string row = part_name(shard + 1, record.shards);
        emit_shard(row, shard_spec_text(record, shard));
        row += '\n';
        emit_text(row);
    }
}

// The most bytes the manifest of a split of `parts` parts may hold: its
// header (at most 81 cells, "\trRcC" each) and a row a part of the longest
// name and 81 values of at most two digits, each after a tab. A larger
// file is no manifest of that split, and is not read.
std::uint64_t manifest_bytes_at_most(std::int64_t parts);

// The id of the split that `record` heads and `manifest` lists: the
// SHA-256 of the record's head and the manifest, in hexadecimal.
std::string split_id(const SplitRecord& record, std::string_view manifest);

// The board of `record` turned into its layout: the board the parts are
// cut from.
std::array<std::int32_t, 81> turned_board(const SplitRecord& record);

// Each part that `manifest` lists, handed to visit(name, cells) in order
// with the 81 values of the part (`board`, the turned board, with the
// row's values in its cells). False, after visiting what came before, when
// a line is not a row of a split of `board` into `parts` parts: another
// name or number of values, a value out of 1 to 9, a cell that is not
// open, or another number of rows.
bool for_each_manifest_part(
    std::string_view manifest, const std::array<std::int32_t, 81>& board, std::int64_t parts,
    const std::function<void(std::string_view name, const std::int32_t* cells)>& visit);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_MANIFEST_H
