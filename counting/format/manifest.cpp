/*
 * Bounds the size of a split's manifest, computes the split's id, and reads the manifest back part
 * by part. The reader goes through the text once: the header gives the cells, then each row's
 * values are laid over the board and handed to the visitor. Those cells belong to the turned
 * layout, so the board passed in has to be the one turned_board gives. Parts are visited while
 * rows are still being checked, so the visits count as a complete split only once the result is
 * true.
 */
#include "manifest.h"

#include "layout.h"
#include "sha256.h"

namespace sudoku::format {

namespace {

// The next tab-separated field of `line` from `pos`, which moves past it.
std::string_view next_field(std::string_view line, std::size_t& pos) {
    const std::size_t end = std::min(line.find('\t', pos), line.size());
    const std::string_view field = line.substr(pos, end - pos);
    // After the last field the position is one past the line's size, which marks the line as used
    // up. A position equal to the size means that an empty field is still to come, after a
    // trailing tab.
    pos = end + 1;
    return field;
}

// "rRcC" of a 9x9 board: the cell's index, or -1.
std::int32_t cell_index(std::string_view field) {
    if (field.size() != 4 || field[0] != 'r' || field[2] != 'c' || field[1] < '1' ||
        field[1] > '9' || field[3] < '1' || field[3] > '9') {
        return -1;
    }
    // Rows and columns count from 1 in the text and from 0 in the index: "r2c5" is 1 * 9 + 4 = 13.
    return (field[1] - '1') * 9 + (field[3] - '1');
}

// The header's longest cell, "\trRcC", and a row's longest value, a tab
// and two digits; a line end each.
constexpr std::uint64_t CELL_BYTES_AT_MOST = 5;
constexpr std::uint64_t VALUE_BYTES_AT_MOST = 3;
constexpr std::uint64_t CELLS = 81;

}  // namespace

std::uint64_t manifest_bytes_at_most(std::int64_t parts) {
    // This comes to 4 + 81 * 5 + 1 = 410 bytes; each row adds 244 bytes to the length of its name.
    const std::uint64_t header = std::string_view("part").size() + CELLS * CELL_BYTES_AT_MOST + 1;
    const std::uint64_t row = part_name(parts, parts).size() + CELLS * VALUE_BYTES_AT_MOST + 1;
    return header + static_cast<std::uint64_t>(parts) * row;
}

std::string split_id(const SplitRecord& record, std::string_view manifest) {
    counting::Sha256 digest;
    // The head must be hashed before the manifest; the other order would give a different id for
    // the same split.
    digest.update(record_head(record));
    digest.update(manifest);
    return digest.hex_digest();
}

std::array<std::int32_t, 81> turned_board(const SplitRecord& record) {
    std::array<std::int32_t, 81> turned{};
    counting::apply_layout(record.board.data(), record.layout, turned.data());
    return turned;
}

bool for_each_manifest_part(
    std::string_view manifest, const std::array<std::int32_t, 81>& board, std::int64_t parts,
    const std::function<void(std::string_view name, const std::int32_t* cells)>& visit) {
    std::size_t at = 0;
    auto next_line = [&](std::string_view& line) {
        const std::size_t end = manifest.find('\n', at);
        if (end == std::string_view::npos) {
            return false;  // none left, or a last line without its end
        }
        line = manifest.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view line;
    if (!next_line(line)) {
        return false;
    }
    std::vector<std::int32_t> cells;
    std::size_t pos = 0;
    if (next_field(line, pos) != "part") {
        return false;
    }
    // A header of just "part" leaves the position at 5, past its 4 characters, so no cell is read
    // and each part is the board itself.
    while (pos <= line.size()) {
        const std::int32_t cell = cell_index(next_field(line, pos));
        if (cell < 0 || board[static_cast<std::size_t>(cell)] != 0) {
            return false;
        }
        cells.push_back(cell);
    }
    // One array serves all rows. Each row overwrites the same cells, so nothing of the row before
    // remains, but a visitor that keeps the values must copy them.
    std::array<std::int32_t, 81> part = board;
    std::int64_t rows = 0;
    while (rows < parts && next_line(line)) {
        pos = 0;
        const std::string_view name = next_field(line, pos);
        // Names are numbered from 1 and must come in order, so a repeated, skipped or swapped row
        // is refused.
        if (name != part_name(rows + 1, parts)) {
            return false;
        }
        for (const std::int32_t cell : cells) {
            const std::string_view value = next_field(line, pos);
            if (value.size() != 1 || value[0] < '1' || value[0] > '9') {
                return false;
            }
            part[static_cast<std::size_t>(cell)] = value[0] - '0';
        }
        if (pos <= line.size()) {
            return false;  // more values than cells
        }
        visit(name, part.data());
        rows += 1;
    }
    // The loop stops after `parts` rows without looking further, so the position test is what
    // refuses extra rows or a trailing piece without a line end.
    return rows == parts && at == manifest.size();
}

}  // namespace sudoku::format
