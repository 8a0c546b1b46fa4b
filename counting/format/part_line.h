// A part line: one part of a split as a line of the parts stream
// (parts.lines) and of the jobs' input: its one writer.
//
//   NAME v1 v2 ... v81
//
// NAME is the part's name (see part_name.h), then the board's values in
// row order, 0 for an empty cell, each after one blank. Its reader is
// batch_solver's (read_board_line, batch.h): a part line is one form of
// the board lines it takes.
#ifndef SUDOKU_FORMAT_PART_LINE_H
#define SUDOKU_FORMAT_PART_LINE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "sudoku.h"

namespace sudoku::format {

inline constexpr std::size_t PART_LINE_CELLS = 81;

// Appends the line of `part` (a 9x9 board), with its line end, to `out`.
void append_part_line(std::string& out, std::string_view name, const SudokuBoard& part);
// The same of a 9x9 part's 81 values.
void append_part_line(std::string& out, std::string_view name, const std::int32_t* cells);

// The NAME of a part line: its first word (all of it when it has no blank).
std::string_view part_line_name(std::string_view line);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_PART_LINE_H
