// batch_solver: many boards counted in one process, a result line each.
//
// A split count hands each job thousands of small boards; starting a solver
// for each would cost milliseconds a board, more than most parts take to
// count. This program reads the boards from files or from lines of its
// standard input and counts each with serial_solver's own depth-first
// search, without the listing and the progress lines.
#ifndef SUDOKU_BATCH_H
#define SUDOKU_BATCH_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "sudoku.h"

namespace sudoku::batch {

// Exit status when at least one board could not be counted (each such board
// has its FAILED line); 0, 1 (usage) and 7 (output failed) are as in the
// other programs.
inline constexpr int BATCH_EXIT_SOME_FAILED = 12;
// Exit status when the queue of --queue could not be opened, was not one,
// or could not be taken from; the groups not taken have no result lines.
inline constexpr int BATCH_EXIT_QUEUE = 2;
// The longest line of standard input read as a board, line end excluded:
// far above any line the counting scripts write (some 180 bytes). A longer
// line gets "FAILED status 4", named by its number, and is read past
// without being held.
inline constexpr std::size_t LINE_AT_MOST = 65536;

// The completions of a loaded board, by serial_solver's search; the board is
// as loaded afterwards. No manager is consulted and nothing is printed.
std::int64_t count_completions(SudokuBoard& board);

// One line of input read into `board`: 81 values separated by blanks, after
// an optional name (a word that does not start like a number), or 81
// characters, a digit or '.' each. `name` receives the name, or stays as it
// is when the line has none; `spec` the text of a word "@..." right after
// the name (see part_line.h), unchecked, or is emptied. The line comes
// without its line end; a final carriage return is ignored. Returns the
// status of the board as the loader gives it.
LoadStatus read_board_line(SudokuBoard& board, std::string_view line, std::string& name,
                           std::string& spec);

// The FAILED status of a part line whose HOW names another version of
// the engine's states, or is no such word at all, or names a shard of the
// states to the plain search (--engine plain): such a line is never
// counted in another way than its run asked for.
inline constexpr int BATCH_FAILED_SPEC = 8;

// True when the line holds nothing but blanks.
bool is_blank_line(std::string_view line);

// The program. Boards come from the files named in argv or from `in`;
// result lines go to `out`. Returns the exit status.
int run_batch(int argc, char** argv, std::FILE* in, std::FILE* out);

// The options of its table, as --help and the manual page name them.
std::vector<counting::OptionName> option_names();

}  // namespace sudoku::batch

#endif  // SUDOKU_BATCH_H
