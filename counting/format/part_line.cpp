/*
 * Writes a part as one text line and takes the name back out of such a line; the overload for a
 * board passes its cells to the one that writes.
 */
#include "part_line.h"

#include <charconv>

namespace sudoku::format {

void append_part_line(std::string& out, std::string_view name, const SudokuBoard& part) {
    append_part_line(out, name, part.cells.get());
}

void append_part_line(std::string& out, std::string_view name, const std::int32_t* cells) {
    out += name;
    const std::int32_t count = static_cast<std::int32_t>(PART_LINE_CELLS);
    const std::size_t start = out.size();
    // Room for 81 * 4 + 1 = 325 characters is made first so that the digits can be written in
    // place; the last resize cuts off what was not used.
    out.resize(start + 4 * static_cast<std::size_t>(count) + 1);  // " 16" at most a cell
    char* next = out.data() + start;
    char* const end = out.data() + out.size();
    for (std::int32_t i = 0; i < count; ++i) {
        *next++ = ' ';
        next = std::to_chars(next, end, cells[i]).ptr;
    }
    *next++ = '\n';
    out.resize(static_cast<std::size_t>(next - out.data()));
}

std::string_view part_line_name(std::string_view line) {
    return line.substr(0, line.find(' '));
}

}  // namespace sudoku::format
