// A result line: what batch_solver prints for each board it was given, and
// what the counting jobs store in DIR/results/*.tsv. The one writer and
// the one reader of the line.
//
//   NAME<TAB>RESULT[<TAB>ID][<TAB>CHECK][<TAB>HOST]
//
// RESULT is the board's count (decimal digits, at most 2^128 - 1) or
// "FAILED status S", S being the status serial_solver gives that board.
// The fields after it are there when batch_solver is asked for them: the
// split's id (--tag), the check of the board as read, or '-' when it could
// not be read (--with-check), and the machine that counted it (--host). A
// count's jobs always ask for all three, so a stored line has five fields;
// a recount here (--verify) asks for none and has two.
#ifndef SUDOKU_FORMAT_RESULT_LINE_H
#define SUDOKU_FORMAT_RESULT_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uint128.h"

namespace sudoku::format {

// The fields of a result line; an empty optional field is left out.
struct ResultLine {
    std::string_view name;
    std::string_view result;
    std::string_view id;
    std::string_view check;
    std::string_view host;
};

// The longest host's name that a result line carries (a DNS name is at
// most 253 bytes).
inline constexpr std::size_t RESULT_HOST_BYTES_AT_MOST = 255;

// The longest result line of a split of `parts` parts, line end included:
// the longest part name, the longest result (a count of 39 digits), the
// id, the check and the longest host, with the tabs between them.
std::uint64_t result_line_bytes_at_most(std::int64_t parts);

// The most bytes that one results file of a split of `parts` parts may
// hold: each part's longest line RESULTS_TRIES_AT_MOST times (a job tried
// again counts its whole group again, into the same file: GNU parallel's
// retries, a Slurm task requeued), and RESULTS_SLACK_BYTES beside. A
// larger file is no results file of that split, and is not read.
inline constexpr std::uint64_t RESULTS_TRIES_AT_MOST = 8;
inline constexpr std::uint64_t RESULTS_SLACK_BYTES = std::uint64_t{1} << 20;
std::uint64_t results_bytes_at_most(std::int64_t parts);

// Appends `line`, with its line end, to `out`. The fields must hold no tab
// and no line end, and the name and the result must not be empty.
void append_result_line(std::string& out, const ResultLine& line);

// The RESULT of a board that could not be counted: "FAILED status S".
std::string failed_result(int status);

// A line (without its line end) of two fields (a recount's) or of five (a
// stored one), none empty; nothing for any other line, such as one cut
// short by a full disk.
std::optional<ResultLine> parse_result_line(std::string_view line);

// The count that a RESULT gives; nothing when it is not one.
std::optional<counting::UInt128> result_count(std::string_view result);

// The S of a RESULT "FAILED status S" (digits, at most 2^31 - 1); nothing
// when it is not one.
std::optional<std::int32_t> result_failure(std::string_view result);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_RESULT_LINE_H
